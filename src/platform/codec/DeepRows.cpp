#include "platform/codec/DeepRows.h"

#include <algorithm>

#include "platform/codec/PixelBuffer.h"

namespace platform::codec {

void WidenSamples(uint16_t* samples, size_t count, int bits) {
  if (bits >= 16 || bits < 9) return;
  const uint32_t top = (1u << bits) - 1;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = std::min<uint32_t>(samples[i], top);
    samples[i] = static_cast<uint16_t>((v * 65535 + top / 2) / top);
  }
}

void UnpremultiplySamples(uint16_t* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    const uint32_t a = rgba[3];
    if (a == 65535) continue;
    for (int c = 0; c < 3; ++c)
      rgba[c] =
          a == 0 ? 0 : static_cast<uint16_t>((std::min<uint32_t>(rgba[c], a) * 65535 + a / 2) / a);
  }
}

void ConvertDeepRow(const ColorConversion& conversion, const uint16_t* in, uint32_t* out,
                    size_t count, bool alpha, std::optional<uint32_t> background) {
  conversion.Convert(in, out, count);
  if (!alpha) return;
  for (size_t i = 0; i < count; ++i) out[i] = Premultiply(out[i]);
  if (background) ComposeOver(out, count, *background);
}

}  // namespace platform::codec
