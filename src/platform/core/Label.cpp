// The label's rules: its text, how it follows the name, and the size it takes from
// its text as far as its alignment lets it. Its window, which paints the text and
// measures it, is the backend's (qt/Label.cpp).

#include "platform/Label.h"

namespace platform {

Label::Label(Control* owner) : Label(MakeHandleWindow(owner), owner) {}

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

void Label::AdjustBounds() {
  if (!autoSize_) return;
  const Size text = TextSize();
  switch (GetAlign()) {
    case Align::Top:
    case Align::Bottom:
      SetHeight(text.height);
      break;
    case Align::Left:
    case Align::Right:
      SetWidth(text.width);
      break;
    case Align::Client:
      break;
    case Align::None:
      // Right-aligned text keeps its right edge where it was.
      SetBounds(alignment_ == 1 ? Left() + Width() - text.width : Left(), Top(), text.width,
                text.height);
      break;
  }
}

// Any change of the font, its colour too, sizes the label to its text again.
void Label::ApplyFont() {
  Control::ApplyFont();
  if (!colouring_) AdjustBounds();
}

}  // namespace platform
