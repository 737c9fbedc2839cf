#pragma once
// The pictures of one HEVC track of a HEIF sequence (HeifSequence.h), decoded by
// libde265 as a stream: its samples given one at a time as pictures are wanted, the
// pictures taken in the order they are shown. libde265 is not told where each sample
// ends, so it lets the pictures before out as soon as the stream's reordering allows;
// after the last sample, or a sample that does not hold together, it lets out all it
// holds.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/codec/HeifSequence.h"

struct de265_image;

namespace platform::codec {

class HevcTrackPictures {
 public:
  HevcTrackPictures() = default;
  HevcTrackPictures(const HevcTrackPictures&) = delete;
  HevcTrackPictures& operator=(const HevcTrackPictures&) = delete;
  ~HevcTrackPictures();

  // A decoder afresh for the samples of `track` in `body` (both kept by the caller),
  // given the configuration's parameter sets, decoding on `threads` workers (0: on the
  // calling thread); false when they do not go in.
  bool Start(const HeifTrack& track, std::span<const uint8_t> body, int threads);
  // The next picture shown, valid until the next call or Start, its PTS the number of
  // the sample it is coded in, from 1 in decoding order; null once the samples are all
  // decoded and let out, or at one that does not decode.
  const de265_image* Next();

 private:
  // The next sample's NAL units given to the decoder; false when they do not hold
  // together.
  bool PushSample();
  void Free();

  const HeifTrack* track_ = nullptr;
  std::span<const uint8_t> body_;
  void* decoder_ = nullptr;  // libde265's decoder context
  size_t pushed_ = 0;        // samples given to the decoder
  bool holding_ = false;     // the picture handed out is still at the head of the queue
  bool cut_ = false;         // a sample did not hold together: none more is given
  int lengthBytes_ = 4;      // of each NAL unit's length in a sample
};

}  // namespace platform::codec
