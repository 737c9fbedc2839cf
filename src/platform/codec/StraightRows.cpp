#include "platform/codec/StraightRows.h"

#include <algorithm>
#include <cstring>

#include "platform/codec/PixelBuffer.h"

namespace platform::codec {

void RgbaBytesToStraightWords(uint32_t* row, size_t count, bool premultiplied) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t b[4];
    std::memcpy(b, row + i, 4);
    const uint32_t word = uint32_t{b[3]} << 24 | uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
    row[i] = premultiplied ? Unpremultiply(word) : word;
  }
}

uint32_t Unpremultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  const auto channel = [&](int shift) {
    const uint32_t c = std::min(argb >> shift & 0xFF, a);
    return (c * 255 + a / 2) / a << shift;
  };
  return a << 24 | channel(16) | channel(8) | channel(0);
}

void ConvertStraightWords(const ColorConversion& conversion, uint32_t* words, size_t count) {
  constexpr size_t kRun = 256;
  uint8_t alpha[kRun];
  for (size_t done = 0; done < count; done += kRun) {
    const size_t n = std::min(kRun, count - done);
    uint32_t* run = words + done;
    for (size_t i = 0; i < n; ++i) alpha[i] = static_cast<uint8_t>(run[i] >> 24);
    conversion.Convert(run, run, n);
    for (size_t i = 0; i < n; ++i)
      run[i] = Premultiply((run[i] & 0x00FFFFFFu) | uint32_t{alpha[i]} << 24);
  }
}

}  // namespace platform::codec
