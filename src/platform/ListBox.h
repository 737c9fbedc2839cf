#pragma once
// A list box: one column of text lines, unsorted, with one or several selected.
// OnClick tells of every change of the item index the user makes with the mouse or
// the keyboard, of every change of the selection with several selected, and of a
// left click on the row already chosen in a single-selection list; the program's own
// changes are not told.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Control.h"

namespace platform {

// Cuts a text into lines at CR LF, a lone CR or a lone LF. A break at the very end
// adds no line; an empty text has none.
std::vector<std::string> SplitLines(std::string_view text);

class ListBox : public Control {
 public:
  explicit ListBox(Control* parent);
  ~ListBox() override;

  // Replaces every item. An item's text is any bytes and stays exactly those; the list
  // shows it as UTF-8 with line breaks, other control characters and bytes that are no
  // UTF-8 written as escapes ("a\nb", "\xff"), one line like every other row.
  void SetItems(const std::vector<std::string>& items);
  // Puts items in before the item at `at` (at the end when `at` is past it), in order.
  void InsertItems(int at, const std::vector<std::string>& items);
  int Count() const;
  std::string ItemText(int index) const;  // empty outside the list

  bool MultiSelect() const;
  void SetMultiSelect(bool on);
  // The selected item; with several selected, the one with the focus rectangle; -1: none.
  int ItemIndex() const;
  void SetItemIndex(int index);  // -1 clears it
  bool Selected(int index) const;

  Slot<void()> OnClick;

 private:
  void UserChanged();
};

}  // namespace platform
