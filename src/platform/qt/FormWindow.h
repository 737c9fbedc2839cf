#pragma once
// Inside the platform layer only: the toolkit window of a form, which reports the
// close request and the moves the window manager makes (its sizes reach the form
// through the form's window procedure).

#include <QWidget>

namespace platform {

class Form;

class FormWindow : public QWidget {
 public:
  explicit FormWindow(Form* form);
  ~FormWindow() override;
  void Detach() { form_ = nullptr; }
  bool applying = false;  // geometry being set by the form itself

 protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;

 private:
  Form* form_;
};

}  // namespace platform
