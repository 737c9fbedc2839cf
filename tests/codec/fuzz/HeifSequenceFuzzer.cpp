// libFuzzer target for a HEIF sequence's frames, whose boxes are ours to read
// (HeifSequence.h): the first byte picks a background and the sides of a still image to
// show the frames at, the rest is the body. Every sample the track and its alpha track
// list lies within the body, and every frame that comes is of the track's sides,
// premultiplied, opaque when the track has no alpha or a background is given, and shown
// for more than 10 ms; the plays its edit list gives are no more than the most; anything
// else aborts.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "FuzzedUnit.h"
#include "platform/codec/HeifFrames.h"
#include "platform/codec/HeifSequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> body(data + 1, size - 1);
  const auto within = [&](const platform::codec::HeifTrack& t) {
    for (const auto& sample : t.samples)
      if (sample.offset > body.size() || sample.size > body.size() - sample.offset) std::abort();
  };
  const uint32_t plays = platform::codec::HeifSequencePlays(body);
  if (plays > platform::codec::kMostPlays) std::abort();
  platform::codec::DecodeOptions options;
  options.maxPixelBytes = int64_t{4} << 20;
  // As many samples as the frames read.
  const auto track = platform::codec::ReadHeifTrack(
      body, options.maxPixelBytes / sizeof(platform::codec::HeifTrack::Sample));
  if (track) within(*track);
  if (track && track->alpha) within(*track->alpha);
  if (track && track->plays != plays) std::abort();
  if (data[0] & 1) options.background = 0x204060;
  const int still = data[0] & 2 ? 1 + (data[0] >> 2) : 0;
  const auto frames = platform::codec::HeifFrames::Open(std::string(body.begin(), body.end()),
                                                        options, still, still + 3);
  if (!frames) return 0;
  // The frames come of the track read here.
  if (!track) std::abort();
  const bool opaque = !track->alpha || options.background.has_value();
  for (int n = 0; n < 16; ++n) {
    auto frame = frames->Next();
    if (!frame) {
      if (frames->Broken()) break;
      frames->Rewind();
      continue;
    }
    if (frame->canvas.Width() != frames->Width() || frame->canvas.Height() != frames->Height() ||
        frame->delayMs <= 10)
      std::abort();
    fuzzing::CheckWords(frame->canvas, opaque);
  }
  return 0;
}
