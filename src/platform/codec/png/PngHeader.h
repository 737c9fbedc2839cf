#pragma once
// What IHDR says about a PNG picture, and the sizes that follow from it.

#include <cstddef>
#include <cstdint>

namespace platform::codec::png {

enum ColourType : uint8_t {
  kGrey = 0,
  kRgb = 2,
  kPalette = 3,
  kGreyAlpha = 4,
  kRgba = 6,
};

struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t depth = 0;
  uint8_t colourType = 0;
  bool interlaced = false;

  int Channels() const {
    switch (colourType) {
      case kRgb:
        return 3;
      case kGreyAlpha:
        return 2;
      case kRgba:
        return 4;
      default:
        return 1;
    }
  }
  int BitsPerPixel() const { return Channels() * depth; }
  // The pixel size the filters step by: whole bytes, at least one.
  int FilterBpp() const { return BitsPerPixel() < 8 ? 1 : BitsPerPixel() / 8; }
  size_t RowBytes(uint32_t pixels) const {
    return (static_cast<size_t>(pixels) * static_cast<size_t>(BitsPerPixel()) + 7) / 8;
  }
  // True for the depth and colour type pairs that exist.
  bool ValidCombination() const {
    switch (colourType) {
      case kGrey:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
      case kPalette:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
      case kRgb:
      case kGreyAlpha:
      case kRgba:
        return depth == 8 || depth == 16;
      default:
        return false;
    }
  }
};

// One of the seven Adam7 passes (or the whole picture when not interlaced): the
// stored pixels (x0 + i * dx, y0 + j * dy).
struct PngPass {
  uint32_t x0, y0, dx, dy;
  uint32_t width, height;  // 0 when the pass holds no pixel (it then has no rows at all)
};

inline PngPass MakePass(const PngHeader& h, int index) {
  static constexpr uint32_t kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  if (!h.interlaced) return {0, 0, 1, 1, h.width, h.height};
  const uint32_t* p = kAdam7[index];
  PngPass pass{p[0], p[1], p[2], p[3], 0, 0};
  if (h.width > pass.x0) pass.width = (h.width - pass.x0 + pass.dx - 1) / pass.dx;
  if (h.height > pass.y0) pass.height = (h.height - pass.y0 + pass.dy - 1) / pass.dy;
  if (pass.width == 0 || pass.height == 0) pass.width = pass.height = 0;
  return pass;
}

inline int PassCount(const PngHeader& h) {
  return h.interlaced ? 7 : 1;
}

// The inflated image data: every row of every pass with its filter byte.
inline uint64_t InflatedBytes(const PngHeader& h) {
  uint64_t total = 0;
  for (int i = 0; i < PassCount(h); ++i) {
    const PngPass p = MakePass(h, i);
    total += static_cast<uint64_t>(p.height) * (h.RowBytes(p.width) + 1);
  }
  return total;
}

}  // namespace platform::codec::png
