#include "platform/codec/RgbaRows.h"

#include <algorithm>
#include <bit>

#include "platform/codec/PixelBuffer.h"

namespace platform::codec {

void StoreRgbRow(const uint8_t* rgb, uint32_t* out, int width) {
  for (int x = 0; x < width; ++x, rgb += 3)
    out[x] = 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}

void StoreRgbaRow(const uint8_t* rgba, uint32_t* out, int width, bool premultiplied) {
  // Each word is built from its own four bytes before it is stored, so converting in
  // place (rgba == out) is safe.
  for (int x = 0; x < width; ++x, rgba += 4) {
    const uint32_t a = rgba[3];
    uint32_t r = rgba[0], g = rgba[1], b = rgba[2];
    if (premultiplied) {
      r = std::min(r, a);
      g = std::min(g, a);
      b = std::min(b, a);
      out[x] = a << 24 | r << 16 | g << 8 | b;
    } else {
      out[x] = Premultiply(a << 24 | r << 16 | g << 8 | b);
    }
  }
}

void StoreRgbPlaneRow(const uint8_t* r, const uint8_t* g, const uint8_t* b, const uint8_t* a,
                      uint32_t* out, int width, bool premultiplied) {
  if (a == nullptr) {
    for (int x = 0; x < width; ++x)
      out[x] = 0xFF000000u | uint32_t{r[x]} << 16 | uint32_t{g[x]} << 8 | b[x];
    return;
  }
  for (int x = 0; x < width; ++x) {
    const uint32_t alpha = a[x];
    if (premultiplied) {
      out[x] = alpha << 24 | std::min<uint32_t>(r[x], alpha) << 16 |
               std::min<uint32_t>(g[x], alpha) << 8 | std::min<uint32_t>(b[x], alpha);
    } else {
      out[x] = Premultiply(alpha << 24 | uint32_t{r[x]} << 16 | uint32_t{g[x]} << 8 | b[x]);
    }
  }
}

void RgbaRowToOpaqueWords(uint32_t* row, int width) {
  if constexpr (std::endian::native == std::endian::little) {
    // The bytes R, G, B, A read as one word are 0xAABBGGRR: red and blue change places.
    // Word by word in place, which the compiler turns into vector code.
    for (int x = 0; x < width; ++x) {
      const uint32_t w = row[x];
      row[x] = 0xFF000000u | (w & 0x0000FF00u) | (w << 16 & 0x00FF0000u) | (w >> 16 & 0xFFu);
    }
  } else {
    const uint8_t* rgba = reinterpret_cast<const uint8_t*>(row);
    for (int x = 0; x < width; ++x, rgba += 4)
      row[x] = 0xFF000000u | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
  }
}

}  // namespace platform::codec
