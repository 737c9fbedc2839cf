#pragma once
// What a load tells while its body arrives, so that the window can show it: the rows of
// the picture decoded so far, or, while none can be shown, the share of the body
// received. Told on the toolkit's thread, while the load waits, at a pace that leaves
// the decode its time (every 60 ms at most); never after the load has returned.

#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/Geometry.h"

namespace platform {

class PictureArrival {
 public:
  virtual ~PictureArrival() = default;
  // `picture` is the picture being decoded, at `whole`, its own size, or for a large
  // one reduced by a whole factor each way; its first `rows` rows are decoded, over the
  // load's background, and the rest is still that background. The same pixels each
  // time, more of them final (or, refined, new ones): keep a copy to paint from, never
  // draw on it.
  virtual void Rows(const Bitmap& picture, int rows, Size whole) = 0;
  // `received` bytes of the body so far, of `length` (-1 while not known).
  virtual void Received(int64_t received, int64_t length) = 0;
};

}  // namespace platform
