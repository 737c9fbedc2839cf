// libFuzzer target for the TGA unit: the first input byte picks the options, the rest
// is the body. Whatever the body holds, a picture that comes out is whole: its sides
// within the limit, every word premultiplied (no channel above its alpha), and opaque
// when put over a background.
#include <cstdint>
#include <cstdlib>

#include "platform/codec/TgaFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const std::span<const uint8_t> body(data + 1, size - 1);
  platform::codec::DecodeOptions options;
  // Small enough that any picture decodes in well under the time limit.
  options.maxPixelBytes = int64_t{4} << 20;
  if (mode & 1) options.background = 0x204060;
  const auto picture = platform::codec::TgaFormat().Decode(body, options);
  if (!picture) return 0;
  const auto& pixels = picture->pixels;
  if (pixels.Empty() || pixels.Width() <= 0 || pixels.Height() <= 0 ||
      int64_t{pixels.Width()} * pixels.Height() * 4 > options.maxPixelBytes || picture->frames < 1)
    std::abort();
  for (int y = 0; y < pixels.Height(); ++y)
    for (int x = 0; x < pixels.Width(); ++x) {
      const uint32_t word = pixels.Row(y)[x], alpha = word >> 24;
      if ((options.background && alpha != 0xFF) || (word >> 16 & 0xFF) > alpha ||
          (word >> 8 & 0xFF) > alpha || (word & 0xFF) > alpha)
        std::abort();
    }
  return 0;
}
