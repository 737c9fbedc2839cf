#pragma once
// What the AVIF unit and an AVIF sequence's frames share: libavif's decoder set up for a
// body within the load's limit, the shape of the frames its header gives (their crop,
// turn, depth and alpha), what decoding one takes, and a decoded frame's words, in the
// display's colours and put over the background as the still picture's are.

#include <avif/avif.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "platform/codec/Decoder.h"
#include "platform/codec/Orientation.h"

namespace platform::codec::avif {

struct DecoderDestroy {
  void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};
using DecoderPtr = std::unique_ptr<avifDecoder, DecoderDestroy>;

// A decoder of `body` (which it reads in place) with its boxes parsed, on `threads`
// threads (0: the machine's cores); null for a body libavif does not take, or whose
// sides no limit could ever allow.
DecoderPtr ParsedDecoder(std::span<const uint8_t> body, int threads, const DecodeOptions& options);

struct FrameShape {
  uint32_t codedWidth = 0, codedHeight = 0, depth = 0;
  bool alpha = false;
  avifCropRect crop{};
  int orientation = 1;  // EXIF's, from the file's rotation and mirroring
  bool deepCounted = false;
};

// The shape of the parsed decoder's frames; nothing when one would take more than the
// limit, with `extraBytes` more held beside it (the canvases a sequence keeps).
std::optional<FrameShape> ShapeOf(const avifDecoder& decoder, const DecodeOptions& options,
                                  uint64_t extraBytes = 0);

// The words of a frame as shown: the crop's sides, turned.
inline int ShownWidth(const FrameShape& s) {
  return static_cast<int>(OrientationSwapsSides(s.orientation) ? s.crop.height : s.crop.width);
}
inline int ShownHeight(const FrameShape& s) {
  return static_cast<int>(OrientationSwapsSides(s.orientation) ? s.crop.width : s.crop.height);
}

// Whether the decoded `image` is of the shape the header said (a payload may differ).
bool OfShape(const avifImage& image, const FrameShape& shape);

// The decoded `image`'s crop in `pixels` (of the crop's sides, not yet turned).
// `planesDone` is called once the planes are read no more, before the words are
// finished. False when libavif fails.
bool FrameWords(const avifImage& image, const FrameShape& shape, const DecodeOptions& options,
                PixelBuffer& pixels, const std::function<void()>& planesDone);

}  // namespace platform::codec::avif
