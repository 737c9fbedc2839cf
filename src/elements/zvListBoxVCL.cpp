#include "elements/zvListBoxVCL.h"

#include <string>

namespace {
const char* const kNamePrefix = "ListBox";
int32_t listBoxCounter = 0;  // numbers the controls of the list boxes built so far
}  // namespace

TZVListBoxVCL::TZVListBoxVCL(platform::PlacementRecord* parentRecord) : TWinVCL(parentRecord) {}

TZVListBoxVCL::~TZVListBoxVCL() {
  // The list may outlive this element: its clicks must no longer come here.
  if (platform::Control::IsAlive(List)) List->OnClick = {};
}

void TZVListBoxVCL::Build() {
  ++listBoxCounter;
  List = new platform::ListBox(ParentControl);  // owned by the parent's window
  List->SetName(kNamePrefix + std::to_string(listBoxCounter));
  Control = List;
  Placement->Tag = List;
  Handle = List->Handle();
  BuildBase();
  List->OnClick = Delegate<void()>::Bind<&TZVListBoxVCL::ListClicked>(this);
  List->SetMultiSelect(MultiSelect != 0);
  List->SetItems(platform::SplitLines(Strings));
  List->Repaint();
}

// The list reports only changes the user made, so there is a current item; the
// text mode sends an empty text should there be none.
void TZVListBoxVCL::ListClicked() {
  const int index = List->ItemIndex();
  if (ClickValue == 1)
    FireEventStr(onClick, index >= 0 ? List->ItemText(index) : TText());
  else
    FireEventInt(onClick, index);
}
