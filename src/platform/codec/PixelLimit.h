#pragma once
// The allocation limit of a picture's decode (`DecodeOptions::maxPixelBytes`). It
// bounds every byte a decoder allocates for the picture, not only the pixels that come
// out: its rows, staging, scanline and interlace buffers, the compressed data it keeps,
// a turned copy, a library's coefficient buffers and frame canvases. Each unit counts
// what it allocates (or, for a library that allocates on its own, what the file's
// header says the library will allocate) against a PictureBudget and refuses, before
// it allocates, what would go past the limit.

#include <cstdint>

#include "platform/codec/Decoder.h"

namespace platform::codec {

// True when a picture of these sides may be decoded as far as its pixels go: both
// positive, fitting an int (PixelBuffer's sides), and width x height x 4 not over
// `options.maxPixelBytes`. The working memory is the unit's to add (PictureBudget).
inline bool WithinPixelLimit(uint64_t width, uint64_t height, const DecodeOptions& options) {
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  if (options.maxPixelBytes <= 0) return false;
  // Both sides fit 31 bits, so the product fits 62 and times 4 fits 64.
  return width * height * 4 <= static_cast<uint64_t>(options.maxPixelBytes);
}

// The bytes PixelBuffer::Allocate(width, height, minBytes) takes: rows padded to four
// pixels, at least `minBytes`, and large blocks rounded up to whole 2 MiB pages. Sides
// up to 31 bits each; anything larger than any limit comes out as UINT64_MAX.
inline uint64_t PixelBufferBytes(uint64_t width, uint64_t height, uint64_t minBytes = 0) {
  if (width > INT32_MAX || height > INT32_MAX) return UINT64_MAX;
  uint64_t bytes = (width + 3) / 4 * 4 * height * 4;
  if (minBytes > bytes) bytes = minBytes;
  constexpr uint64_t kHugePage = uint64_t{2} << 20, kHugeBlock = uint64_t{8} << 20;
  if (bytes > UINT64_MAX - kHugePage) return UINT64_MAX;
  if (bytes >= kHugeBlock) bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  return bytes;
}

// Sums of sizes that saturate instead of wrapping: a hostile header's product of sides
// and depths stays over any limit.
inline uint64_t AddBytes(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
inline uint64_t MulBytes(uint64_t a, uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// What one decode may still allocate: the limit at first; a block is taken before it
// is allocated and given back once it is freed.
class PictureBudget {
 public:
  explicit PictureBudget(const DecodeOptions& options)
      : left_(options.maxPixelBytes > 0 ? static_cast<uint64_t>(options.maxPixelBytes) : 0) {}

  bool Fits(uint64_t bytes) const { return bytes <= left_; }
  // False, and nothing taken, when `bytes` is more than is left.
  bool Take(uint64_t bytes) {
    if (!Fits(bytes)) return false;
    left_ -= bytes;
    return true;
  }
  void Give(uint64_t bytes) { left_ += bytes; }
  uint64_t Left() const { return left_; }

 private:
  uint64_t left_;
};

}  // namespace platform::codec
