#include "elements/zvColorListBoxVCL.h"

#include <string>

namespace {
const char* const kNamePrefix = "ColorListBox";
int32_t colorListCounter = 0;  // numbers the controls of the colour lists built so far
}  // namespace

TZVColorListBoxVCL::TZVColorListBoxVCL(platform::PlacementRecord* parentRecord)
    : TWinVCL(parentRecord) {}

void TZVColorListBoxVCL::Build() {
  ++colorListCounter;
  List = new platform::ColorListBox(ParentControl);  // owned by the parent's window
  List->SetName(kNamePrefix + std::to_string(colorListCounter));
  Control = List;
  Placement->Tag = List;
  Handle = List->Handle();  // the colours are in and clBlack is selected
  BuildBase();
  List->OnClick.Bind<&TZVColorListBoxVCL::ListClicked>(this, listClick_);
}

void TZVColorListBoxVCL::ListClicked() {
  const int index = List->ItemIndex();
  if (index < 0) return;  // the user always leaves a colour picked; nothing to send
  FireEventInt(onClick, static_cast<int32_t>(List->ColorValue(index)));
}
