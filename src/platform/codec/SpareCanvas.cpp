#include "platform/codec/SpareCanvas.h"

#include <utility>

namespace platform::codec {

void SpareCanvas::Give(PixelBuffer canvas) {
  PixelBuffer before;  // freed outside the lock
  std::lock_guard lock(mutex_);
  before = std::exchange(kept_, std::move(canvas));
}

PixelBuffer SpareCanvas::Take(int width, int height) {
  {
    std::lock_guard lock(mutex_);
    if (!kept_.Empty() && kept_.Width() == width && kept_.Height() == height)
      return std::move(kept_);
  }
  return PixelBuffer::Allocate(width, height);
}

bool SpareCanvas::Holds() const {
  std::lock_guard lock(mutex_);
  return !kept_.Empty();
}

}  // namespace platform::codec
