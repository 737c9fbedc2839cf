#include "elements/WinVCL.h"
#include "platform/Splitter.h"

// The bar belongs to the control's parent and goes with it; the element keeps no
// reference to it.
void TWinVCL::AttachSplitter() {
  namespace p = platform;
  auto* s = new p::Splitter(Control->Parent());
  s->SetSize(SplitterSize);
  s->SetIsSnapped(SplitterSnapped != 0);
  s->SetButtonCursor(SplitterButtonCursor);
  s->SetButtonVisible(SplitterButtonVisible != 0);
  s->SetButtonAlign(static_cast<p::Splitter::ButtonAlign>(SplitterButtonAlign));
  s->SetButtonPosition(SplitterButtonPosition);
  s->SetButtonWidthType(static_cast<p::Splitter::ButtonWidthType>(SplitterButtonWidthType));
  s->SetButtonWidth(SplitterButtonWidth);
  s->SetAutoHighlightColor(SplitterAutoHighlightColor != 0);
  s->SetArrowColor(SplitterArrowColor);
  s->SetButtonColor(SplitterButtonColor);
  s->SetButtonHighlightColor(SplitterButtonHighlightColor);
  s->SetTextureColor1(SplitterTextureColor1);
  s->SetTextureColor2(SplitterTextureColor2);
  s->SetAllowDrag(SplitterAllowDrag != 0);
  s->SetEnabled(true);
  s->SetVisible(true);
  s->SetAlignControl(Control);
  s->SetAlign(Control->GetAlign());
}
