#include "elements/zvListBoxVCL.h"

#include <string>
#include <vector>

namespace {
const char* const kNamePrefix = "ListBox";
int32_t listBoxCounter = 0;  // numbers the controls of the list boxes built so far
}  // namespace

TZVListBoxVCL::TZVListBoxVCL(platform::PlacementRecord* parentRecord) : TWinVCL(parentRecord) {}

void TZVListBoxVCL::Build() {
  ++listBoxCounter;
  List = new platform::ListBox(ParentControl);  // owned by the parent's window
  List->SetName(kNamePrefix + std::to_string(listBoxCounter));
  Control = List;
  Placement->Tag = List;
  Handle = List->Handle();
  BuildBase();
  List->OnClick.Bind<&TZVListBoxVCL::ListClicked>(this, listClick_);
  List->SetMultiSelect(MultiSelect != 0);
  List->SetItems(platform::SplitLines(Strings));
  List->Repaint();
}

void TZVListBoxVCL::doAdd(TData& data, uint16_t) {
  std::vector<std::string> rows = DataChainToStrings(data);
  std::erase(rows, std::string());
  if (rows.empty()) return;
  List->InsertItems(Added, rows);
  Added += static_cast<int32_t>(rows.size());
}

void TZVListBoxVCL::doSelect(TData& data, uint16_t) {
  const int index = DataToInteger(data);
  if (index < 0 || index >= List->Count()) return;
  List->SetItemIndex(index);
  List->SetFocus();
}

void TZVListBoxVCL::GetAdded(TData& data, uint16_t) {
  DataSetInt(data, Added);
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
