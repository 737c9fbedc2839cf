#include "platform/SystemColors.h"

namespace platform {

uint32_t ColorToRGB(uint32_t color) {
  if (IsSystemColor(color)) return SystemColorRGB(static_cast<int>(color & 0xFF));
  return color & 0x00FFFFFFu;
}

}  // namespace platform
