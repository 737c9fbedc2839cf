// libFuzzer target for the JPEG unit: the first input byte picks the options, the rest
// is the body. Whatever the body holds, a picture that comes out is whole: its sides
// within the limit and every word opaque.
#include <cstdint>
#include <cstdlib>

#include "platform/codec/JpegFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const std::span<const uint8_t> body(data + 1, size - 1);
  platform::codec::DecodeOptions options;
  // Small enough that a picture of many scans decodes in well under the time limit.
  options.maxPixelBytes = int64_t{4} << 20;
  if (mode & 1) options.background = 0x204060;
  const auto picture = platform::codec::JpegFormat().Decode(body, options);
  if (!picture) return 0;
  const auto& pixels = picture->pixels;
  if (pixels.Empty() || pixels.Width() <= 0 || pixels.Height() <= 0 ||
      int64_t{pixels.Width()} * pixels.Height() * 4 > options.maxPixelBytes || picture->frames != 1)
    std::abort();
  for (int y = 0; y < pixels.Height(); ++y)
    for (int x = 0; x < pixels.Width(); ++x)
      if (pixels.Row(y)[x] >> 24 != 0xFF) std::abort();
  return 0;
}
