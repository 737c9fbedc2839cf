// libFuzzer target for the PNG decoder. The first input byte picks the options and
// the stream decoder's inflate, the next four seed the split of the body into pieces;
// the rest is the body. Every decoder must agree on it: the whole-body one with its
// default engine (ISA-L where the build has it) and with libdeflate (plain and
// reusing the body), and the stream decoder fed in those pieces; and an animation's
// frames play whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzedUnit.h"
#include "platform/codec/png/PngDecoder.h"

namespace {

using namespace platform::codec;

bool Same(const std::optional<Picture>& a, const std::optional<Picture>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  const PixelBuffer& p = a->pixels;
  const PixelBuffer& q = b->pixels;
  if (p.Width() != q.Width() || p.Height() != q.Height() || a->frames != b->frames) return false;
  for (int y = 0; y < p.Height(); ++y)
    if (std::memcmp(p.Row(y), q.Row(y), static_cast<size_t>(p.Width()) * 4) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t mode = data[0];
  uint32_t state;
  std::memcpy(&state, data + 1, 4);
  const std::span<const uint8_t> body(data + 5, size - 5);

  DecodeOptions options;
  options.maxPixelBytes = int64_t{64} << 20;  // big enough to exercise, small enough to be quick
  if (mode & 1) options.background = 0x204060;

  const std::optional<Picture> a = PngFormatDecoder().Decode(body, options);
  const PngFormatDecoder libdeflate(PngInflate::kAtEnd);
  std::vector<uint8_t> scratch(body.begin(), body.end());
  const std::optional<Picture> b = libdeflate.DecodeReusingBody(scratch, options);
  const std::optional<Picture> d = libdeflate.Decode(body, options);

  constexpr PngInflate kEngines[] = {PngInflate::kAtEnd, PngInflate::kStream, PngInflate::kIsal,
                                     PngInflate::kAuto};
  auto stream = MakePngStreamDecoder(options, kEngines[(mode >> 1) & 3]);
  size_t at = 0;
  bool going = true;
  while (at < body.size() && going) {
    state = state * 1664525u + 1013904223u;
    const size_t n = std::min<size_t>(body.size() - at, 1 + (state >> 16) % 300);
    going = stream->Feed(body.subspan(at, n));
    at += n;
  }
  const std::optional<Picture> c = stream->Finish();
  if (!Same(a, b) || !Same(a, c) || !Same(a, d)) std::abort();
  // An animation's frames after the first: each of its size, shown for more than 10 ms,
  // premultiplied, and opaque over a background.
  if (a && a->frames > 1) {
    const auto frames =
        PngFormatDecoder().OpenFrames(std::string(body.begin(), body.end()), options);
    for (int n = 0; frames && n < 32; ++n) {
      const auto frame = frames->Next();
      if (!frame) break;
      if (frame->canvas.Width() != a->pixels.Width() ||
          frame->canvas.Height() != a->pixels.Height() || frame->delayMs <= 10)
        std::abort();
      fuzzing::CheckWords(frame->canvas, options.background.has_value());
    }
  }
  return 0;
}
