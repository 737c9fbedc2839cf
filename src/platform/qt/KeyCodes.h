#pragma once
// Inside the platform layer only: the toolkit's keys as virtual-key codes.

#include <cstdint>

namespace platform {
uint32_t VirtualKeyOf(int qtKey);
}
