#pragma once
// TGA, decoded here with no library: every image type of the format, colour-mapped,
// true-colour and grey, uncompressed or run-length coded (packets may run on across
// rows), with or without the 2.0 footer.
//
// - Pixels of 8 bits (grey, or a colour-map index), 15 and 16 bits (5-5-5; in 16 the
//   top bit is alpha where the file says it holds alpha), 16-bit grey with alpha, 24
//   and 32-bit colour; colour maps of 15, 16, 24 or 32-bit entries from any first index.
// - The descriptor's origin: bottom-left (the default) or top-left, and right-to-left.
// - Alpha as the 2.0 extension area's attributes type says (3 straight, 4
//   premultiplied, 0 to 2 none) where the footer leads to one; otherwise the
//   descriptor's alpha bits: any, and the pixel's alpha counts.
//
// Nothing for a body that ends before the last pixel, a colour-map index outside the
// map, a run past the picture's end, or an image type the format does not define. The
// pixels, the map and one row of run-length data count against the limit before any
// is allocated.

#include "platform/codec/Decoder.h"

namespace platform::codec {

class TgaFormat final : public FormatDecoder {
 public:
  std::optional<Picture> Decode(std::span<const uint8_t> body,
                                const DecodeOptions& options) const override;
};

}  // namespace platform::codec
