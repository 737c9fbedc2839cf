#pragma once
// Vector code for the commonest row conversions: 8-bit RGBA to premultiplied words or
// to opaque words over a background, and 8-bit RGB to opaque words. Each gives
// exactly what PngRowConverter's plain loops give. Sources may be read up to 16 bytes
// past their last pixel (rows have slack).

#include <cstdint>

namespace platform::codec::png {

struct ConvertKernels {
  void (*rgba8Premultiplied)(const uint8_t* src, uint32_t* dst, uint32_t count);
  void (*rgba8Over)(const uint8_t* src, uint32_t* dst, uint32_t count, uint32_t background);
  void (*rgb8)(const uint8_t* src, uint32_t* dst, uint32_t count);
};

// False when the processor lacks what the set needs (SSSE3 or AVX2).
bool VectorConvertSsse3(ConvertKernels* out);
bool VectorConvertAvx2(ConvertKernels* out);

}  // namespace platform::codec::png
