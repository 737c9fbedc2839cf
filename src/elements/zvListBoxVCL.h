#pragma once
// A list of text lines in a list box; every selection the user makes goes out
// through onClick as the item's index or, with ClickValue 1, as its text. Rows
// added later stand above the rows of Strings, in the order they came.

#include "elements/WinVCL.h"
#include "platform/ListBox.h"

class TZVListBoxVCL : public TWinVCL {
 public:
  explicit TZVListBoxVCL(platform::PlacementRecord* parentRecord);

  // ---- settings
  TText Strings;            // the items, lines separated by CR LF; applied by Build
  uint8_t MultiSelect = 0;  // 1: several items can be selected; applied by Build
  uint8_t ClickValue = 0;   // 1: onClick sends the text; otherwise the index

  void Build() override;

  // ---- pins
  // Every text the event carries (its value, then the chain along Next) becomes one
  // row as it is, line breaks and all; an empty text adds none. The rows go after
  // those added before and above those of Strings. Reports nothing.
  void doAdd(TData& data, uint16_t index);
  // Makes the row with that index current and gives the list the keys, as the user's
  // own pick leaves it, but reports nothing: the program chose it.
  void doSelect(TData& data, uint16_t index);
  // The rows added so far: the index where the next added row goes.
  void GetAdded(TData& data, uint16_t index);

  // ---- state
  platform::ListBox* List = nullptr;  // the element's control
  int32_t Added = 0;

 private:
  void ListClicked();
  Binding listClick_;  // the list's OnClick
};
