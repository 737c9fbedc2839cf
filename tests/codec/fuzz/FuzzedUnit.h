#pragma once
// What every fuzz target of a format unit does with its input: the first byte picks the
// options (a background, a reduced size to show), the rest is the body. Whatever the body holds, a
// picture that comes out is whole: its sides within the limit, at least one frame, every word
// premultiplied (no channel above its alpha), opaque when put over a background, and opaque
// everywhere for a format that has no alpha; so is every frame of an animation the unit
// plays. Anything else aborts, which the fuzzer reports.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/codec/Decoder.h"

namespace fuzzing {

// Every word premultiplied (no channel above its alpha), and opaque where it must be.
inline void CheckWords(const platform::codec::PixelBuffer& pixels, bool opaque) {
  for (int y = 0; y < pixels.Height(); ++y)
    for (int x = 0; x < pixels.Width(); ++x) {
      const uint32_t word = pixels.Row(y)[x], alpha = word >> 24;
      if ((opaque && alpha != 0xFF) || (word >> 16 & 0xFF) > alpha || (word >> 8 & 0xFF) > alpha ||
          (word & 0xFF) > alpha)
        std::abort();
    }
}

inline void DecodeAndCheck(const platform::codec::FormatDecoder& unit, const uint8_t* data,
                           size_t size, bool alwaysOpaque = false) {
  if (size < 1) return;
  const std::span<const uint8_t> body(data + 1, size - 1);
  platform::codec::DecodeOptions options;
  // Small enough that any picture (one of many JPEG scans too) decodes in well under
  // the time limit.
  options.maxPixelBytes = int64_t{4} << 20;
  if (data[0] & 1) options.background = 0x204060;
  // A first paint's reduced decode: no larger than the whole picture, which is within the
  // limit too.
  if (data[0] & 2) options.shownWidth = options.shownHeight = 4 + (data[0] >> 2);
  const auto picture = unit.Decode(body, options);
  if (!picture) return;
  const auto& pixels = picture->pixels;
  if (pixels.Empty() || pixels.Width() <= 0 || pixels.Height() <= 0 ||
      int64_t{pixels.Width()} * pixels.Height() * 4 > options.maxPixelBytes || picture->frames < 1)
    std::abort();
  if (picture->Reduced() &&
      (picture->wholeWidth < pixels.Width() || picture->wholeHeight < pixels.Height() ||
       int64_t{picture->wholeWidth} * picture->wholeHeight * 4 > options.maxPixelBytes))
    std::abort();
  const bool opaque = alwaysOpaque || options.background.has_value();
  CheckWords(pixels, opaque);
  // An animation's frames after the first: each of the first's size, shown for more than
  // 10 ms, as whole as the first.
  if (picture->frames < 2 || picture->Reduced()) return;
  const auto frames = unit.OpenFrames(std::string(body.begin(), body.end()), options);
  if (!frames) return;
  for (int n = 0; n < 32; ++n) {
    const auto frame = frames->Next();
    if (!frame) break;
    if (frame->canvas.Width() != pixels.Width() || frame->canvas.Height() != pixels.Height() ||
        frame->delayMs <= 10)
      std::abort();
    CheckWords(frame->canvas, opaque);
  }
}

}  // namespace fuzzing
