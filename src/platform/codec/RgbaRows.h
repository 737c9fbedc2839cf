#pragma once
// Rows of 8-bit RGB or RGBA samples, as the codec libraries hand them out, turned into
// PixelBuffer words (0xAARRGGBB, premultiplied).

#include <cstdint>

namespace platform::codec {

// Opaque R, G, B byte triples.
void StoreRgbRow(const uint8_t* rgb, uint32_t* out, int width);

// R, G, B, A byte quadruples. Straight alpha is premultiplied; premultiplied input is
// kept, with colour held to alpha so that hostile data cannot make a word whose
// colour exceeds its alpha. `rgba` may be `out` itself: the row is converted in place.
void StoreRgbaRow(const uint8_t* rgba, uint32_t* out, int width, bool premultiplied);

// A row of separate R, G and B planes, and A when `a` is not null (then as StoreRgbaRow).
void StoreRgbPlaneRow(const uint8_t* r, const uint8_t* g, const uint8_t* b, const uint8_t* a,
                      uint32_t* out, int width, bool premultiplied);
// A row of R, G, B, A byte quadruples turned into opaque words where it lies, whatever
// its alpha bytes say: for a picture without alpha, whose decoder wrote 255 there.
void RgbaRowToOpaqueWords(uint32_t* row, int width);

}  // namespace platform::codec
