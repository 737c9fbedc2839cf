#pragma once
// Plain rectangles and the layout settings of a control.

#include <cstdint>

namespace platform {

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class Align : uint8_t { None = 0, Left = 1, Top = 2, Right = 3, Bottom = 4, Client = 5 };

enum Anchor : uint8_t { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };
using AnchorSet = uint8_t;  // a control starts with AnchorLeft | AnchorTop

struct Margins {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct Constraints {
  int maxHeight = 0, maxWidth = 0, minHeight = 0, minWidth = 0;  // 0 = none
};

}  // namespace platform
