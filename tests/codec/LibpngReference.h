#pragma once
// libpng's reading of a PNG body, the reference the decoder is compared with:
// straight (not premultiplied) 0xAARRGGBB words, 16-bit samples scaled to 8 bits.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/codec/PixelBuffer.h"

namespace codec_test {

struct ReferenceImage {
  uint32_t width = 0, height = 0;
  int depth = 8;
  std::vector<uint32_t> argb;
};

std::optional<ReferenceImage> DecodeWithLibpng(std::span<const uint8_t> body);

// The first pixel where `decoded` differs from the reference premultiplied (or put
// over `background`) by more than `tolerance` in a channel, as text; empty when none.
std::string FirstDifference(const platform::codec::PixelBuffer& decoded,
                            const ReferenceImage& reference, std::optional<uint32_t> background,
                            int tolerance);

}  // namespace codec_test
