#include "platform/codec/RgbaRows.h"

#include <algorithm>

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

}  // namespace platform::codec
