#pragma once
// Rows with alpha converted to the display's colours before their alpha is applied: a
// conversion of premultiplied 8-bit words loses the colours of partly clear pixels (in
// Little CMS 2.14 they come back as anything), so the colours go through a conversion
// found for opaque words, alone, and are premultiplied after it.

#include <cstddef>
#include <cstdint>

#include "platform/codec/ColorConversion.h"

namespace platform::codec {

// R, G, B, A bytes turned into straight 0xAARRGGBB words where they lie; with
// `premultiplied` the colours are first divided by alpha (a clear pixel's are 0).
void RgbaBytesToStraightWords(uint32_t* row, size_t count, bool premultiplied);

// A premultiplied 0xAARRGGBB word's straight colours.
uint32_t Unpremultiply(uint32_t argb);

// Straight 0xAARRGGBB words: their colours converted by `conversion` (found for
// RowLayout::kOpaqueWords), their alpha kept, and then premultiplied; where they lie.
void ConvertStraightWords(const ColorConversion& conversion, uint32_t* words, size_t count);

}  // namespace platform::codec
