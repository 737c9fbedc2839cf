#include "platform/Label.h"
#include "platform/qt/Backend.h"

#include <QFontMetrics>
#include <QWidget>

#include "platform/qt/LabelWidget.h"

namespace platform {

Label::Label(Control* owner) : Label(MakeHandleWindow(owner), owner) {}

Label::Label(Control* handleWindow, Control* owner)
    : Control(qt::WindowFor(new LabelWidget(this)), owner),
      handleWindow_(handleWindow),
      windowHandle_(handleWindow->Handle()) {
  Repaint();
}

Label::~Label() = default;

// Made before the label, so that its window exists when the label is made.
Control* Label::MakeHandleWindow(Control* owner) {
  auto* window = new WinControl(owner);  // owned by the owner's window
  window->SetBounds(0, 0, 0, 0);
  window->Handle();
  return window;
}

void Label::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  AdjustBounds();
  Invalidate();
}

void Label::SetName(const std::string& name) {
  const bool follows = text_ == Name();
  Control::SetName(name);
  if (follows) SetText(name);
}

void Label::SetAlignment(uint8_t alignment) {
  alignment_ = alignment <= 2 ? alignment : 0;
  Invalidate();
}

void Label::SetLayout(uint8_t layout) {
  layout_ = layout <= 2 ? layout : 0;
  Invalidate();
}

void Label::SetAutoSize(bool on) {
  if (on == autoSize_) return;
  autoSize_ = on;
  AdjustBounds();
}

void Label::SetTransparent(bool on) {
  transparent_ = on;
  qt::WidgetOf(this)->setAutoFillBackground(!on);
  Invalidate();
}

void Label::AdjustBounds() {
  if (!autoSize_) return;
  const QFontMetrics fm(qt::WidgetOf(this)->font());
  const auto* widget = static_cast<const LabelWidget*>(qt::WidgetOf(this));
  const int w =
      fm.boundingRect(QRect(), widget->TextFlags(), QString::fromStdString(text_)).width();
  const int h = fm.height();
  switch (GetAlign()) {
    case Align::Top:
    case Align::Bottom:
      SetHeight(h);
      break;
    case Align::Left:
    case Align::Right:
      SetWidth(w);
      break;
    case Align::Client:
      break;
    case Align::None:
      // Right-aligned text keeps its right edge where it was.
      SetBounds(alignment_ == 1 ? Left() + Width() - w : Left(), Top(), w, h);
      break;
  }
}

// The base also hands the text colour on here; a colour alone sizes nothing.
void Label::ApplyColor() {
  colouring_ = true;
  Control::ApplyColor();
  colouring_ = false;
  qt::WidgetOf(this)->setAutoFillBackground(!transparent_);
}

// Any change of the font, its colour too, sizes the label to its text again.
void Label::ApplyFont() {
  Control::ApplyFont();
  if (!colouring_) AdjustBounds();
}

}  // namespace platform
