#pragma once
// Input as a user gives it, delivered where the toolkit delivers it.

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>

#include "platform/Control.h"
#include "platform/qt/Backend.h"

// A left click, pressed and let go at one point of the widget.
inline void ClickAt(QWidget* w, QPointF at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// A left click on a row of a list control: on its viewport, where the list hears it.
inline void ClickRow(platform::Control* list, int row) {
  auto* v = qobject_cast<QListWidget*>(platform::qt::WidgetOf(list));
  if (v == nullptr || v->item(row) == nullptr) return;
  v->scrollToItem(v->item(row));
  ClickAt(v->viewport(), v->visualItemRect(v->item(row)).center());
}

// A key pressed and let go.
inline void PressKey(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}
