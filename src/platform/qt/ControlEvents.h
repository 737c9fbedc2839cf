#pragma once
// Inside the platform layer only: turns the toolkit's events of a control's widgets
// into window messages and runs the control's window procedure before the widget
// handles them. (Element code run from the toolkit's callbacks goes through Guarded.)

#include <QObject>

#include "platform/Control.h"
#include "platform/core/Guarded.h"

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

}  // namespace platform
