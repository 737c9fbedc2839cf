#pragma once
// Inside the platform layer only: the widths of the frame a window manager will put
// around a top-level window, asked before the window is first mapped, so the form can
// stand its real frame where its outer rectangle says. On X11 that is the EWMH
// request for _NET_FRAME_EXTENTS; there is none without a window manager that takes
// the request, nor on other platforms.

#include <optional>

class QWidget;

namespace platform {

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// The window must exist (its native window made) and not yet be mapped. Waits a short
// while for the window manager's answer.
std::optional<FrameExtents> AskFrameExtents(QWidget* window);

}  // namespace platform
