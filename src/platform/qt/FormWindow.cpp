#include "platform/qt/FormWindow.h"

#include <QCloseEvent>

#include "platform/Form.h"

namespace platform {

FormWindow::FormWindow(Form* form) : form_(form) {}

FormWindow::~FormWindow() {
  if (form_) form_->formWindow_ = nullptr;
}

void FormWindow::closeEvent(QCloseEvent* e) {
  // The main form always goes on closing; its notification runs first.
  e->accept();
  if (form_) form_->Closing();
}

void FormWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (form_ && !applying) form_->TookGeometry();
}

}  // namespace platform
