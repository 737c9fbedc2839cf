#pragma once
// A picture decoded from bytes, answering what a load asks of it: whether it
// decoded, its frame count along its first frame dimension, its size, and drawing
// itself with its alpha over what a bitmap already holds.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Bitmap.h"

namespace platform {

class DecodedPicture {
 public:
  // Never null; a picture that did not decode answers 0 to every query.
  static std::unique_ptr<DecodedPicture> FromBytes(std::string bytes);
  ~DecodedPicture();

  // 1 for every decoded picture (frames of an animation, pages or a single image);
  // 0 when nothing could be decoded.
  int FrameDimensionsCount() const;
  uint32_t FrameCount() const;
  int Width() const;
  int Height() const;
  // Draws the first frame at its own size at (0, 0) over what `target` holds.
  // False when the picture did not decode or memory ran out.
  bool DrawOver(Bitmap& target) const;

  static void SetAllocationLimitMB(int mb);  // 1024 unless changed

 private:
  DecodedPicture();
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace platform
