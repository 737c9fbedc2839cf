#pragma once
// Inside the platform layer only: the toolkit window of a form, which reports the
// close request and the geometry that the window manager gives it.

#include <QWidget>

namespace platform {

class Form;

class FormWindow : public QWidget {
 public:
  explicit FormWindow(Form* form);
  void Detach() { form_ = nullptr; }
  bool applying = false;  // geometry being set by the form itself

 protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  Form* form_;
};

}  // namespace platform
