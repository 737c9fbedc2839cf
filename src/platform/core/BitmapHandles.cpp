// Bitmaps handed over by handle, as the resources hand theirs: each handle stands for
// one bitmap until it is taken.

#include <map>

#include "platform/Bitmap.h"

namespace platform {

namespace {
std::map<BitmapHandle, Bitmap>& Handed() {
  static std::map<BitmapHandle, Bitmap> handed;
  return handed;
}
BitmapHandle nextHandle = 1;
}  // namespace

BitmapHandle HandOverBitmap(const Bitmap& bitmap) {
  const BitmapHandle h = nextHandle++;
  Handed()[h] = bitmap;
  return h;
}

Bitmap TakeBitmap(BitmapHandle handle) {
  auto it = Handed().find(handle);
  if (it == Handed().end()) return Bitmap();
  Bitmap b = std::move(it->second);
  Handed().erase(it);
  return b;
}

}  // namespace platform
