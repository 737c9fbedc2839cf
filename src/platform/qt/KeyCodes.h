#pragma once
// Inside the platform layer only: keys as virtual-key codes, the ones a US keyboard
// layout gives on the desktop the elements were made for.

#include <cstdint>

class QKeyEvent;

namespace platform {

// From the key's position (its native scan code, an XKB key code) whatever layout is
// active, so Shift+1 is the 1 key and a Cyrillic letter is the Latin key it sits on.
// On the keypad the key's symbol decides, as Num Lock does, between a digit and a
// move. Events without a native code (the offscreen platform) go by the toolkit's key.
// 0 when no virtual key fits.
uint32_t VirtualKeyOf(const QKeyEvent& event);

}  // namespace platform
