#pragma once
// The allocation limit every format unit applies from the header, before any pixel
// memory: the first frame as PixelBuffer words, width x height x 4 bytes.

#include <cstdint>

#include "platform/codec/Decoder.h"

namespace platform::codec {

// True when a picture of these sides may be decoded: both positive, fitting an int
// (PixelBuffer's sides), and width x height x 4 not over `options.maxPixelBytes`.
inline bool WithinPixelLimit(uint64_t width, uint64_t height, const DecodeOptions& options) {
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  if (options.maxPixelBytes <= 0) return false;
  // Both sides fit 31 bits, so the product fits 62 and times 4 fits 64.
  return width * height * 4 <= static_cast<uint64_t>(options.maxPixelBytes);
}

}  // namespace platform::codec
