#include "PngTestCases.h"

#include <random>

namespace codec_test {

using platform::codec::DecodeOptions;
using platform::codec::Picture;
using platform::codec::PngInflate;

std::optional<Picture> DecodeWhole(std::span<const uint8_t> body, const DecodeOptions& o) {
  return platform::codec::PngFormatDecoder().Decode(body, o);
}

std::optional<Picture> DecodeStream(std::span<const uint8_t> body, PngInflate inflate,
                                    const std::vector<size_t>& pieces, const DecodeOptions& o) {
  auto decoder = platform::codec::MakePngStreamDecoder(o, inflate);
  size_t at = 0;
  bool going = true;
  for (size_t n : pieces) {
    if (at >= body.size() || !going) break;
    n = std::min(n, body.size() - at);
    going = decoder->Feed(body.subspan(at, n));
    at += n;
  }
  if (going && at < body.size()) decoder->Feed(body.subspan(at));
  return decoder->Finish();
}

bool SamePixels(const platform::codec::PixelBuffer& a, const platform::codec::PixelBuffer& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (!std::equal(a.Row(y), a.Row(y) + a.Width(), b.Row(y))) return false;
  return true;
}

std::string DecodersAgree(std::span<const uint8_t> body, const DecodeOptions& o, bool everyByte) {
  const std::optional<Picture> whole = DecodeWhole(body, o);
  // The whole-body decoder with each engine, on the body and reusing it.
  for (const PngInflate inflate : {PngInflate::kAuto, PngInflate::kAtEnd, PngInflate::kStream}) {
    const platform::codec::PngFormatDecoder decoder(inflate);
    const char* name = inflate == PngInflate::kAuto    ? "whole, the default engine"
                       : inflate == PngInflate::kAtEnd ? "whole, libdeflate"
                                                       : "whole, zlib";
    const std::optional<Picture> plain = decoder.Decode(body, o);
    std::vector<uint8_t> scratch(body.begin(), body.end());
    const std::optional<Picture> reused = decoder.DecodeReusingBody(scratch, o);
    for (const auto* p : {&plain, &reused})
      if (p->has_value() != whole.has_value() || (*p && !SamePixels((*p)->pixels, whole->pixels)))
        return std::string(name) + (p == &plain ? "" : ", reusing the body") + ": another outcome";
  }
  std::mt19937 rng(static_cast<uint32_t>(body.size()));
  std::vector<size_t> random;
  for (size_t total = 0; total < body.size();) {
    random.push_back(1 + rng() % 97);
    total += random.back();
  }
  const std::vector<size_t> bytes(everyByte ? body.size() : 0, 1);
  struct Way {
    const char* name;
    PngInflate inflate;
    const std::vector<size_t>* pieces;
  };
  const std::vector<size_t> one;
  const Way ways[] = {{"ISA-L, byte by byte", PngInflate::kIsal, &bytes},
                      {"ISA-L, random pieces", PngInflate::kIsal, &random},
                      {"ISA-L, one piece", PngInflate::kIsal, &one},
                      {"stream, byte by byte", PngInflate::kStream, &bytes},
                      {"stream, random pieces", PngInflate::kStream, &random},
                      {"at end, byte by byte", PngInflate::kAtEnd, &bytes},
                      {"at end, random pieces", PngInflate::kAtEnd, &random},
                      {"auto, one piece", PngInflate::kAuto, &one},
                      {"auto, random pieces", PngInflate::kAuto, &random}};
  for (const Way& w : ways) {
    if (!everyByte && w.pieces == &bytes) continue;
    const std::optional<Picture> p = DecodeStream(body, w.inflate, *w.pieces, o);
    if (p.has_value() != whole.has_value())
      return std::string(w.name) +
             (whole ? ": failed, the whole body decodes" : ": decoded, the whole body fails");
    if (p && (!SamePixels(p->pixels, whole->pixels) || p->frames != whole->frames))
      return std::string(w.name) + ": other pixels or frames";
  }
  return {};
}

}  // namespace codec_test
