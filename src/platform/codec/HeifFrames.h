#pragma once
// The frames of a HEIF image sequence coded in HEVC (its first picture track,
// HeifSequence.h), decoded by libde265 as a stream as they come due, in the order they
// are shown, each a whole canvas for its sample's duration. Read from the boxes and
// decoded here, since libheif 1.15 reads still images only. The YCbCr samples come out
// through the matrix and range the track's colr box gives (BT.601 at full range, as
// libheif takes a picture that gives none), chroma repeated over the pixels it covers,
// deeper samples reduced to 8 bits, then converted to the display's colours as the
// box says. The frames are opaque: a track that carries alpha beside them is not read.
// A sequence plays as many times as its track's edit list says (HeifSequencePlays).
//
// What counts against the limit: the canvas handed out and the two a player holds,
// the sample table, and libde265's pictures (sixteen of the coded planes, the most
// HEVC keeps for reference and reordering).

#include <memory>
#include <string>

#include "platform/codec/ColorConversion.h"
#include "platform/codec/Decoder.h"
#include "platform/codec/FrameSource.h"
#include "platform/codec/HeifSequence.h"

struct de265_image;

namespace platform::codec {

class HeifFrames final : public FrameSource {
 public:
  // Null for a body without an HEVC picture track of more than one sample, or whose
  // frames would go past the limit.
  static std::unique_ptr<HeifFrames> Open(std::string body, const DecodeOptions& options);
  ~HeifFrames() override;

  std::optional<AnimationFrame> Next() override;
  void Rewind() override;

 private:
  HeifFrames() = default;
  // A decoder given the track's parameter sets; false when they do not go in.
  bool Start();
  // The next sample's NAL units given to the decoder; false when they do not hold
  // together.
  bool PushSample();
  // The decoded picture as the canvas's words.
  bool Words(const de265_image* image, PixelBuffer& canvas) const;

  std::string body_;  // what the track's spans point into
  HeifTrack track_;
  void* decoder_ = nullptr;        // libde265's decoder context
  size_t pushed_ = 0, shown_ = 0;  // samples given to the decoder, pictures given out
  bool cut_ = false;               // a sample did not hold together: none more is given
  int lengthBytes_ = 4;            // of each NAL unit's length in a sample
  int threads_ = 0;
  std::shared_ptr<const ColorConversion> colours_;
};

}  // namespace platform::codec
