#pragma once
// A list of text lines in a list box; every selection the user makes goes out
// through onClick as the item's index or, with ClickValue 1, as its text.

#include "elements/WinVCL.h"
#include "platform/ListBox.h"

class TZVListBoxVCL : public TWinVCL {
 public:
  explicit TZVListBoxVCL(platform::PlacementRecord* parentRecord);
  ~TZVListBoxVCL() override;

  // ---- settings
  TText Strings;            // the items, lines separated by CR LF; applied by Build
  uint8_t MultiSelect = 0;  // 1: several items can be selected; applied by Build
  uint8_t ClickValue = 0;   // 1: onClick sends the text; otherwise the index

  void Build() override;

  platform::ListBox* List = nullptr;  // the element's control

 private:
  void ListClicked();
};
