// The label's window on Qt: the widget that paints the text, its background and the
// text's measure in the label's font.

#include "platform/Label.h"
#include "platform/qt/Backend.h"

#include <QFontMetrics>
#include <QWidget>

#include "platform/qt/LabelWidget.h"

namespace platform {

Label::Label(Control* handleWindow, Control* owner)
    : Control(qt::WindowFor(new LabelWidget(this)), owner),
      handleWindow_(handleWindow),
      windowHandle_(handleWindow->Handle()) {
  Repaint();
}

Label::~Label() = default;

void Label::SetTransparent(bool on) {
  transparent_ = on;
  qt::WidgetOf(this)->setAutoFillBackground(!on);
  Invalidate();
}

Size Label::TextSize() const {
  const QFontMetrics fm(qt::WidgetOf(this)->font());
  const auto* widget = static_cast<const LabelWidget*>(qt::WidgetOf(this));
  return {fm.boundingRect(QRect(), widget->TextFlags(), QString::fromStdString(text_)).width(),
          fm.height()};
}

// The base also hands the text colour on here; a colour alone sizes nothing.
void Label::ApplyColor() {
  colouring_ = true;
  Control::ApplyColor();
  colouring_ = false;
  qt::WidgetOf(this)->setAutoFillBackground(!transparent_);
}

}  // namespace platform
