#pragma once
// One line of text that doText replaces; it can act as a link: while the mouse is
// over it, it takes a hover colour and an underline. Clicks go out through onClick.

#include "elements/WinVCL.h"
#include "platform/Label.h"

class TZVLabelVCL : public TWinVCL {
 public:
  explicit TZVLabelVCL(platform::PlacementRecord* parentRecord);

  // ---- settings
  uint32_t HoverColor = 0;  // text colour under the mouse; 0: no hover effect
  TText Caption;            // the start text; "Label" keeps the control's name
  uint8_t Alignment = 0;    // 0 left, 1 right, 2 centred
  uint8_t Layout = 0;       // 0 top, 1 centred, 2 bottom
  uint8_t AutoSize = 0;
  // Take the parent's colour. The label's own setting, applied after its colour at
  // the end of the build; it stands in for the common setting of the same name,
  // which this element keeps false so that the base part leaves the colour alone.
  uint8_t ParentColor = 0;

  // ---- pins
  TEventLink Text;  // data input that doText pulls
  void doText(TData& data, uint16_t index);
  // onClick (of the base): the label was clicked, with an empty value.

  void Build() override;

  platform::Label* Label = nullptr;  // owned through its parent

 private:
  void Clicked();
  void MouseEntered();
  void MouseLeft();
  Binding click_, mouseEnter_, mouseLeave_;  // the label's OnClick and mouse hooks
};
