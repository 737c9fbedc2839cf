#pragma once
// WebP, still and animated, through libwebp.
//
// The picture is decoded by libwebp straight into the pixel buffer, premultiplied by
// libwebp where the picture may have alpha, with its filtering on a thread of its own.
// The body is handed over in slices, so that a load given up stops the decode at the
// next slice. An animation's picture is its first frame on the canvas: the frame at its
// place, the rest transparent (or the file's background colour where the file says it
// has no alpha), and its frames are those the container lists. A body cut short is no
// picture, unless it is an animation whose first frame came whole: it is then the
// animation of the frames whose chunks came whole.
//
// What counts against the picture's limit, all from the header before anything is
// allocated: the pixels (the canvas, for an animation) and libwebp's working memory for
// the first frame (WebpLayout.h).

#include "platform/codec/Decoder.h"

namespace platform::codec {

class WebpFormat final : public FormatDecoder {
 public:
  std::optional<Picture> Decode(std::span<const uint8_t> body,
                                const DecodeOptions& options) const override;
  // An animation's frames through libwebp's animation decoder, which blends and disposes
  // of them as each frame says; its two canvases and the one handed out count against
  // the limit. The loop count is how many times the frames play in all, 0 for ever. A
  // cut body's frames end, broken, after the last that came whole.
  std::unique_ptr<FrameSource> OpenFrames(std::string body,
                                          const DecodeOptions& options) const override;
};

}  // namespace platform::codec
