#pragma once
// Inside the platform layer only: turns the toolkit's events of a control's widgets
// into window messages and runs the control's window procedure before the widget
// handles them.

#include <QObject>

#include "platform/Control.h"

namespace platform {

class Control::Events : public QObject {
 public:
  explicit Events(Control* control);
  void Watch(QObject* widget);
  // The widget is going away on its own: the control must not delete it again.
  bool WidgetGone() const { return widgetGone_; }
  void MarkWidgetGone() { widgetGone_ = true; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Control* control_;
  bool widgetGone_ = false;
};

// Runs element code from a toolkit callback: an exception that escapes it ends only
// that message and is shown in an error box, as the application's handler does.
template <typename F>
void Guarded(F&& f);
void ShowEscapedException();

template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    ShowEscapedException();
  }
}

}  // namespace platform
