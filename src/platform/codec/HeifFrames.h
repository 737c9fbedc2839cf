#pragma once
// The frames of a HEIF image sequence coded in HEVC (its first picture track,
// HeifSequence.h), decoded by libde265 as a stream as they come due, in the order they
// are shown, each a whole canvas for the duration of the sample shown in its place. Read
// from the boxes and decoded here, since libheif 1.15 reads still images only. The YCbCr
// samples come out through the matrix and range the track's colr box gives (BT.601 at
// full range, as libheif takes a picture that gives none), chroma repeated over the
// pixels it covers, deeper samples reduced to 8 bits, then converted to the display's
// colours as the box says. A track of alpha beside it is decoded alongside, a picture of
// it for each frame, its luma the frame's straight alpha as it is coded: the colours are
// premultiplied after their conversion, then put over the background when one is given.
// A frame whose alpha does not come ends the frames there. A track of other sides than
// the still image's is shown at the still's, each canvas pixel the nearest picture
// pixel's, so that the animation keeps the size the load gave it; the still is then no
// frame of it, and the first frame is played too. A sequence plays as many times as
// its track's edit list says (HeifSequencePlays).
//
// What counts against the limit: the canvas handed out and the two a player holds,
// the sample tables, the frames' durations and the column map, and libde265's pictures (sixteen of
// the coded planes, the most HEVC keeps for reference and reordering, for each track).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/codec/ColorConversion.h"
#include "platform/codec/Decoder.h"
#include "platform/codec/FrameSource.h"
#include "platform/codec/HeifSequence.h"
#include "platform/codec/HevcTrackPictures.h"

struct de265_image;

namespace platform::codec {

class HeifFrames final : public FrameSource {
 public:
  // Null for a body without an HEVC picture track of more than one sample, or whose
  // frames would go past the limit. The canvas is of the still image's sides when they
  // are given (the picture the load shows), else of the track's.
  static std::unique_ptr<HeifFrames> Open(std::string body, const DecodeOptions& options,
                                          int stillWidth = 0, int stillHeight = 0);
  ~HeifFrames() override;

  std::optional<AnimationFrame> Next() override;
  void Rewind() override;

 private:
  HeifFrames() = default;
  // Both tracks' decoders afresh; false when either's parameter sets do not go in.
  bool Start();
  // The decoded picture as the canvas's words, with `alpha`'s luma as their alpha when
  // it is not null.
  bool Words(const de265_image* image, const de265_image* alpha, PixelBuffer& canvas) const;

  std::string body_;  // what the track's spans point into
  HeifTrack track_;
  HevcTrackPictures colour_, alpha_;
  std::vector<uint32_t> durations_;  // the frames', in the order they are shown
  std::vector<int> columns_;         // the picture's column nearest each of the canvas's
  size_t shown_ = 0;                 // pictures given out
  int threads_ = 0;
  std::optional<uint32_t> background_;
  std::shared_ptr<const ColorConversion> colours_;
};

}  // namespace platform::codec
