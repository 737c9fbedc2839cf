#pragma once
// Colour values: 0x00BBGGRR, or 0xFF000000 plus a system colour index, whose
// current value comes from the desktop's palette.

#include <cstdint>

namespace platform {

constexpr bool IsSystemColor(uint32_t color) {
  return (color & 0xFF000000u) == 0xFF000000u;
}
// The current value of the system colour with this index (its low 8 bits), 0x00BBGGRR.
uint32_t SystemColorRGB(int index);
// A colour with system colours resolved; other values have their top byte cleared.
uint32_t ColorToRGB(uint32_t color);

}  // namespace platform
