#pragma once
// Inside the platform layer only: the colour list's rows, a name and a colour value
// each, in the order the list shows them.

#include <cstdint>
#include <span>

namespace platform {

struct NamedColor {
  const char* name;
  uint32_t value;  // 0x00BBGGRR, or 0xFF000000 + a system colour index
};

std::span<const NamedColor> NamedColors();

}  // namespace platform
