#pragma once
// The EXIF orientation (tag 0x0112, values 1-8) of a stored picture and turning its
// pixels into the picture as shown: 1 as stored, 2 mirrored left-right, 3 turned half
// round, 4 mirrored top-bottom, 5 mirrored along the main diagonal, 6 turned a quarter
// clockwise, 7 mirrored along the other diagonal, 8 turned a quarter anticlockwise.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/codec/PixelBuffer.h"

namespace platform::codec {

// The orientation a TIFF-structured EXIF block gives (either byte order, with or
// without a leading "Exif\0\0"); 1 when the block holds none or is unreadable.
int ExifOrientation(std::span<const uint8_t> exif);

// True for the orientations that swap width and height (5-8).
inline bool OrientationSwapsSides(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

// Where each stored pixel lands in the shown picture, so a decoder can put its rows
// straight where they belong: stored pixel (x, y) goes to RowStart(y)[x * ColumnStep()].
class OrientedPlacement {
 public:
  // `shown` is sized as shown (sides swapped for 5-8); the stored sides are given.
  OrientedPlacement(PixelBuffer& shown, int storedWidth, int storedHeight, int orientation);
  uint32_t* RowStart(int y) const { return origin_ + static_cast<ptrdiff_t>(y) * rowStep_; }
  ptrdiff_t ColumnStep() const { return columnStep_; }
  // Stored pixels x0, x0 + dx, ... of stored row y, `count` of them.
  void Put(int y, int x0, int dx, const uint32_t* pixels, int count) const;

 private:
  uint32_t* origin_;
  ptrdiff_t columnStep_;
  ptrdiff_t rowStep_;
};

// The stored pixels turned as `orientation` says; the same buffer for 1 or an
// unknown value, empty when there is no memory for the turned copy.
PixelBuffer Orient(PixelBuffer stored, int orientation);

}  // namespace platform::codec
