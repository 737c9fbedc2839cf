#pragma once
// The frames of an animated PNG, one at a time as they are asked for: each frame's image
// data (the IDAT chunks when a frame control stands before them, then each fdAT run) is
// decoded by our PNG unit as a picture of the frame's size with the file's colour
// chunks, and put on the canvas at the frame's place, replacing what is there or over
// it as the frame's blend operation says. Before a frame, the one before it is disposed
// of as it said: left, cleared to transparent, or put back as it was (for the first
// frame, cleared). The canvas starts transparent; the canvases handed out are put over
// the background when one is given.
//
// acTL's play count is how many times the frames play in all, 0 for ever. A frame past
// the canvas is cut to it; one whose data is cut short or does not decode, or a body
// that ends before the frames acTL counts, ends the frames for good. The canvas, the
// part a restoring frame saves, a frame's own pixels and the canvas handed out count
// four canvases against the limit; a frame that replaces the whole canvas is decoded
// in the canvas's memory and becomes it, so those hold three, and the canvas itself is
// handed out when the frame after it replaces the whole canvas too.

#include <memory>
#include <string>
#include <vector>

#include "platform/codec/Decoder.h"
#include "platform/codec/FrameSource.h"

namespace platform::codec {

class ApngFrames final : public FrameSource {
 public:
  // Null for a body that is no animated PNG or whose canvas is past the limit.
  static std::unique_ptr<ApngFrames> Open(std::string body, const DecodeOptions& options);
  ~ApngFrames() override;

  std::optional<AnimationFrame> Next() override;
  std::optional<AnimationFrame> PassFirst() override;
  void Rewind() override;

 private:
  struct Piece {
    size_t at, size;  // image data in the body
  };
  struct Frame {
    uint32_t width = 0, height = 0, left = 0, top = 0;
    int delayMs = 0;
    uint8_t dispose = 0, blend = 0;
    std::vector<Piece> data;
    bool whole = false;  // its data ended with a chunk that is whole
  };
  ApngFrames() = default;
  // The frame's data as a PNG of its own, decoded to premultiplied pixels, or `over` the
  // background.
  std::optional<PixelBuffer> DecodeFrame(const Frame& frame, bool over) const;
  void Dispose();
  // Whether the frame sets every pixel of the canvas, needing nothing of what was there.
  bool ReplacesAll(const Frame& frame, bool first) const;

  std::string body_;
  std::string header_;  // IHDR's data after the sides: depth, colour type and methods
  std::string shared_;  // the chunks every frame's picture has: palette, colours
  std::vector<Frame> frames_;
  size_t next_ = 0;
  uint32_t declared_ = 0;  // the frames acTL says there are
  DecodeOptions options_;  // for each frame's picture: no background, no reduction
  std::optional<uint32_t> background_;

  PixelBuffer canvas_;
  PixelBuffer saved_;
  // The part of the canvas the frame drawn last covers, and how it is to be disposed of.
  bool drawn_ = false;
  uint8_t drawnDispose_ = 0;
  uint32_t drawnLeft_ = 0, drawnTop_ = 0, drawnWidth_ = 0, drawnHeight_ = 0;
};

}  // namespace platform::codec
