#pragma once
// Input as a user gives it, delivered where the toolkit delivers it.

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>

#include "platform/Control.h"
#include "platform/qt/Backend.h"

// A left click on a row of a list control: on its viewport, where the list hears it.
inline void ClickRow(platform::Control* list, int row) {
  auto* v = qobject_cast<QListWidget*>(platform::qt::WidgetOf(list));
  if (v == nullptr || v->item(row) == nullptr) return;
  v->scrollToItem(v->item(row));
  const QPointF at = v->visualItemRect(v->item(row)).center();
  QWidget* vp = v->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, vp->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &release);
}

// A key pressed and let go.
inline void PressKey(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}
