// libFuzzer target for our GIF frames: the first byte picks a background, the rest is
// the body. Whatever it holds, every frame that comes out is the canvas's size and
// premultiplied (opaque over a background), its delay a shown one, and a rewound
// source plays again; anything else aborts, which the fuzzer reports.
#include <cstdlib>
#include <string>

#include "platform/codec/GifFrames.h"

namespace {

void CheckFrames(platform::codec::GifFrames& frames, bool opaque) {
  // Enough frames to reach every disposal of a small body, few enough to stay fast.
  for (int n = 0; n < 64; ++n) {
    const auto frame = frames.Next();
    if (!frame) return;
    const auto& canvas = frame->canvas;
    if (canvas.Width() != frames.Width() || canvas.Height() != frames.Height() ||
        frame->delayMs <= 10)
      std::abort();
    for (int y = 0; y < canvas.Height(); ++y)
      for (int x = 0; x < canvas.Width(); ++x) {
        const uint32_t word = canvas.Row(y)[x], alpha = word >> 24;
        if ((opaque && alpha != 0xFF) || (word >> 16 & 0xFF) > alpha ||
            (word >> 8 & 0xFF) > alpha || (word & 0xFF) > alpha)
          std::abort();
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  platform::codec::DecodeOptions options;
  options.maxPixelBytes = int64_t{4} << 20;
  if (data[0] & 1) options.background = 0x204060;
  auto frames = platform::codec::GifFrames::Open(
      std::string(reinterpret_cast<const char*>(data) + 1, size - 1), options);
  if (!frames) return 0;
  CheckFrames(*frames, options.background.has_value());
  frames->Rewind();
  CheckFrames(*frames, options.background.has_value());
  return 0;
}
