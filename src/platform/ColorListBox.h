#pragma once
// A list of the 50 named colours of the class library, each shown as a swatch and
// its identifier: the 16 standard, 4 extended and 30 system colours, in that order.
// clBlack is selected when the control is made. OnClick tells of every change the
// user makes with the mouse or the keyboard and of every click on a colour, also the
// one picked already; never of the program's own changes.

#include <cstdint>
#include <string>

#include "platform/Control.h"

namespace platform {

class ColorListBox : public Control {
 public:
  explicit ColorListBox(Control* parent);
  ~ColorListBox() override;

  int Count() const;
  int ItemIndex() const;  // -1: none
  void SetItemIndex(int index);
  // 0x00BBGGRR, or 0xFF000000 + the system colour index; 0 outside the list.
  uint32_t ColorValue(int index) const;
  std::string ColorName(int index) const;  // "clBlack", ...; empty outside the list

  Slot<void()> OnClick;

 private:
  void UserChanged();
};

}  // namespace platform
