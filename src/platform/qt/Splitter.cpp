// A splitter's window on Qt: the widget that paints the bar and its button and hands
// the mouse to the splitter's rules.

#include "platform/Splitter.h"
#include "platform/qt/Backend.h"

#include "platform/qt/SplitterWidget.h"

namespace platform {

namespace {
SplitterWidget* ViewOf(const Splitter* s) {
  return static_cast<SplitterWidget*>(qt::WidgetOf(s));
}
}  // namespace

Splitter::Splitter(Control* parent) : Control(qt::WindowFor(new SplitterWidget(this)), parent) {}

Splitter::~Splitter() {
  if (viewAlive_) ViewOf(this)->Detach();
}

void Splitter::CursorChanged() {
  if (viewAlive_) ViewOf(this)->UpdateCursor();
}

}  // namespace platform
