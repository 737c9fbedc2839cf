#pragma once
// Rows of more than 8 bits a sample whose colours are converted: the conversion takes
// the deep samples and gives 8-bit words, so the reduction to 8 bits comes after it. A
// dark gradient in a wide or linear space reduced first would come out in bands, each
// 8-bit step of the source growing into several of the display's.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/codec/ColorConversion.h"

namespace platform::codec {

// Samples of `bits` bits (9 to 16) in 16-bit words widened to the whole 16 bits, where
// they lie: 0 stays 0 and the top level becomes 65535.
void WidenSamples(uint16_t* samples, size_t count, int bits);

// Premultiplied 16-bit R, G, B, A samples to straight ones, where they lie; a clear
// pixel's colours become 0.
void UnpremultiplySamples(uint16_t* rgba, size_t pixels);

// `count` pixels of native-endian 16-bit samples converted into words at `out` by
// `conversion`, found for RowLayout::kRgb16Native or, with `alpha`, kRgba16Native;
// with alpha, premultiplied after, and put over `background` when one is given.
void ConvertDeepRow(const ColorConversion& conversion, const uint16_t* in, uint32_t* out,
                    size_t count, bool alpha, std::optional<uint32_t> background);

}  // namespace platform::codec
