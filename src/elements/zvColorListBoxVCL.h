#pragma once
// A list of named colours with swatches; the colour the user picks goes out through
// onClick as a signed 32-bit colour value, so system colours arrive negative.

#include "elements/WinVCL.h"
#include "platform/ColorListBox.h"

class TZVColorListBoxVCL : public TWinVCL {
 public:
  explicit TZVColorListBoxVCL(platform::PlacementRecord* parentRecord);

  void Build() override;

  platform::ColorListBox* List = nullptr;  // the element's control

 private:
  void ListClicked();
  Binding listClick_;  // the list's OnClick
};
