#include "elements/zvLabelVCL.h"

#include <string>

namespace {
const char* const kNamePrefix = "Label";
int32_t labelCounter = 0;  // numbers the names of labels
constexpr uint8_t kUnderline = 4;
}  // namespace

TZVLabelVCL::TZVLabelVCL(platform::PlacementRecord* parentRecord) : TWinVCL(parentRecord) {}

void TZVLabelVCL::Build() {
  // 1. never a tab stop
  TabOrder = -1;
  // 2-4. the label, named by the counter; its text follows the name
  ++labelCounter;
  Label = new platform::Label(ParentControl);
  Label->SetName(kNamePrefix + std::to_string(labelCounter));
  // 5. the handle window's id stands for the label
  Control = Label;
  Placement->Tag = Label;
  Handle = Label->WindowHandle();
  // 6. the common settings; the parent colour is this element's own, applied in 10
  TWinVCL::ParentColor = false;
  BuildBase();
  // 7.
  Label->SetAlignment(Alignment);
  Label->SetLayout(Layout);
  Label->SetAutoSize(AutoSize != 0);
  Label->SetColor(Color);
  Label->SetTransparent(Transparent);
  // 8. "Label" (exactly) leaves the name as the text
  if (Caption != "Label") Label->SetText(Caption);
  // 9.
  Label->OnClick.Bind<&TZVLabelVCL::Clicked>(this, click_);
  Label->OnMouseEnterHook.Bind<&TZVLabelVCL::MouseEntered>(this, mouseEnter_);
  Label->OnMouseLeaveHook.Bind<&TZVLabelVCL::MouseLeft>(this, mouseLeave_);
  // 10. replaces the colour of 7 when set
  Label->SetParentColor(ParentColor != 0);
  // 11.
  Label->Repaint();
}

void TZVLabelVCL::doText(TData& data, uint16_t) {
  Label->SetText(ReadString(data, Text, TText()));
}

void TZVLabelVCL::Clicked() {
  FireEventNull(onClick);
}

// Receivers of onMouseEnter and onMouseLeave hear each entry and exit twice: from the
// message hook before the label handled it, and from here after the font changed.
void TZVLabelVCL::MouseEntered() {
  if (HoverColor != 0) {
    Label->SetFontColor(HoverColor);
    Label->SetFontStyle(static_cast<uint8_t>(Label->FontStyle() | kUnderline));
  }
  FireEventNull(onMouseEnter);
}

void TZVLabelVCL::MouseLeft() {
  if (HoverColor != 0) {
    Label->SetFontColor(Font.Color);
    // The underline goes back to what the Font setting says: a font that has one keeps it.
    Label->SetFontStyle(
        static_cast<uint8_t>((Label->FontStyle() & ~kUnderline) | (Font.Style & kUnderline)));
  }
  FireEventNull(onMouseLeave);
}
