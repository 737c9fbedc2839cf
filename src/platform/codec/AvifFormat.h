#pragma once
// AVIF through libavif, with dav1d decoding on every core.
//
// The picture is the primary image (a sequence's first frame), with the file's crop,
// rotation and mirroring (clap, irot, imir) applied in that order. Alpha comes out
// premultiplied, or composited over the background; 10- and 12-bit pictures are reduced
// to 8 bits. The YUV planes are converted straight into the picture's own words.
// Frames: a sequence's frames (its colour track's samples); 1 for a still image. A
// sequence's frames play from OpenFrames (AvifFrames.h).
//
// What counts against the picture's limit, from the header before anything is decoded
// (see MemoryNeeded): the coded planes dav1d holds (4:4:4 assumed, at the header's
// depth, with the alpha plane) and libavif's whole-image copy of a grid's cells, then
// those planes and our words, then the words and a turned copy. dav1d itself is held to
// the header's pixel count, and libavif to the sides the limit could ever allow.

#include "platform/codec/Decoder.h"

namespace platform::codec {

class AvifFormat final : public FormatDecoder {
 public:
  // Threads dav1d may keep busy: 0 for the machine's cores.
  explicit AvifFormat(int threads = 0) : threads_(threads) {}

  std::optional<Picture> Decode(std::span<const uint8_t> body,
                                const DecodeOptions& options) const override;
  std::unique_ptr<FrameSource> OpenFrames(std::string body,
                                          const DecodeOptions& options) const override;

 private:
  int threads_;
};

}  // namespace platform::codec
