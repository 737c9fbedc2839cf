#pragma once
// Window messages: the record a window procedure takes and the message numbers the
// platform turns toolkit events into before the control handles them.

#include <cstdint>

#include "runtime/Delegate.h"

namespace platform {

struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

using TWindowProc = Delegate<void(TMessage&)>;

enum : uint32_t {
  WM_SIZE = 0x0005,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209,
  WM_MOUSEWHEEL = 0x020A,
  WM_MOUSEHWHEEL = 0x020E,
  // Files, folders or addresses dropped on a form that takes them; LParam points at
  // the names (a std::vector<std::string>, each name whole) while the message is handled.
  WM_DROPFILES = 0x0233,
  // Ctrl+V on such a form with names on the clipboard; LParam as for WM_DROPFILES.
  WM_PASTE = 0x0302,
  WM_APP = 0x8000,
  CM_MOUSEENTER = 0xB013,
  CM_MOUSELEAVE = 0xB014,
};

// Key and button state flags of mouse messages (wParam's low word).
enum : uint32_t {
  MK_LBUTTON = 0x0001,
  MK_RBUTTON = 0x0002,
  MK_SHIFT = 0x0004,
  MK_CONTROL = 0x0008,
  MK_MBUTTON = 0x0010,
};

// Shift state of notifications (mouse-move handler): shift, alt, ctrl, left, right, middle.
enum : uint32_t {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
};

}  // namespace platform
