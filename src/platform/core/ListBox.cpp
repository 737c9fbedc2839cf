// The list box's rules that need no window: a text cut into its rows, and the user's
// change handed to the element. The list itself is the backend's (qt/ListBox.cpp).

#include "platform/ListBox.h"

#include "platform/core/Guarded.h"

namespace platform {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

void ListBox::UserChanged() {
  // The handler may destroy this control.
  const Delegate<void()> click = OnClick;
  if (click) Guarded([&] { click(); });
}

}  // namespace platform
