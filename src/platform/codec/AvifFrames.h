#pragma once
// The frames of an AVIF sequence (its colour track, with its alpha track where it has
// one), each decoded by libavif as it comes due and shown whole: a sequence's frames
// replace the canvas, with no blending or disposal. Each is cropped, turned, converted
// and put over the background as the unit's still picture is (AvifImageWords.h), and
// stays for its sample's duration. libavif 0.11 does not tell how many times a sequence
// repeats: its track's edit list, read from the boxes (HeifSequencePlays), does.

#include <memory>
#include <string>

#include "platform/codec/AvifImageWords.h"
#include "platform/codec/Decoder.h"
#include "platform/codec/FrameSource.h"

namespace platform::codec {

class AvifFrames final : public FrameSource {
 public:
  // Null for a body that is no sequence of more than one frame, or whose decode with the
  // canvases a player holds beside it would go past the limit.
  static std::unique_ptr<AvifFrames> Open(std::string body, int threads,
                                          const DecodeOptions& options);

  std::optional<AnimationFrame> Next() override;
  void Rewind() override;

 private:
  AvifFrames() = default;

  std::string body_;  // what libavif reads from, in place
  avif::DecoderPtr decoder_;
  avif::FrameShape shape_;
  DecodeOptions options_;
};

}  // namespace platform::codec
