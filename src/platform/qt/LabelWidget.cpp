#include "platform/qt/LabelWidget.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/Label.h"
#include "platform/qt/ControlEvents.h"

namespace platform {

namespace {
// The hooks may destroy the label and this window with it: run from a copy.
void CallHook(const Delegate<void()>& hook) {
  const Delegate<void()> call = hook;
  if (call) Guarded([&] { call(); });
}
}  // namespace

LabelWidget::LabelWidget(Label* control) : control_(control) {}

int LabelWidget::TextFlags() const {
  static constexpr int kAcross[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  static constexpr int kDown[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
  return kAcross[control_->Alignment()] | kDown[control_->Layout()] | Qt::TextSingleLine;
}

// The background, when there is one, is the window's own fill in the label's colour.
void LabelWidget::paintEvent(QPaintEvent*) {
  {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), TextFlags(), QString::fromStdString(control_->Text()));
  }
  CallHook(control_->OnAfterPaint);
}

void LabelWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) pressed_ = true;
  e->accept();
}

void LabelWidget::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (rect().contains(e->position().toPoint())) CallHook(control_->OnClick);
}

void LabelWidget::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  CallHook(control_->OnMouseEnterHook);
}

void LabelWidget::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  CallHook(control_->OnMouseLeaveHook);
}

}  // namespace platform
