#pragma once
// The frames of an animated GIF, decoded here with no library, one at a time as they
// are asked for: each frame's LZW data straight onto the logical screen (the canvas),
// cut to it, through the frame's own colour table or the global one, interlaced or
// not, its transparent index leaving what was there. Before a frame, the one before
// it is disposed of as it said: left, cleared to transparent (to the background
// colour when there is one), or put back as it was before it drew.
//
// The loop count of the NETSCAPE2.0 (or ANIMEXTS1.0) extension is, as browsers read
// it, how many times the frames play again after the first, 0 for ever; a file without
// one plays once. The frames are broken also when the body ends before its trailer.
// The canvas, the part a restoring frame saves and the canvas handed out count three
// canvases against the limit, refused before anything is allocated.

#include <memory>
#include <string>

#include "platform/codec/Decoder.h"
#include "platform/codec/FrameSource.h"

namespace platform::codec {

class GifFrames final : public FrameSource {
 public:
  // Null for a body that is no GIF or whose canvas is past the limit.
  static std::unique_ptr<GifFrames> Open(std::string body, const DecodeOptions& options);
  ~GifFrames() override;

  std::optional<AnimationFrame> Next() override;
  void Rewind() override;

 private:
  struct Lzw;
  GifFrames() = default;
  // Reads up to the next image descriptor, taking its graphic control on the way.
  bool NextImage();
  bool DecodeImage();
  // Whether only extensions stand between here and the trailer (or the body's end).
  bool NoImageFollows() const;
  void Dispose();

  std::string body_;
  size_t firstBlock_ = 0;  // where the blocks after the header and global table begin
  size_t at_ = 0;
  uint32_t globalTable_[256] = {};
  int globalColors_ = 0;
  uint32_t clear_ = 0;  // what the canvas holds where nothing is drawn

  // The graphic control of the frame being read.
  int delay_ = 0, disposal_ = 0, transparent_ = -1;
  // The frame drawn last, what it asked to be done with it, and what it covered.
  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  } drawn_;
  int drawnDisposal_ = 0;
  PixelBuffer canvas_;
  PixelBuffer saved_;  // the canvas under drawn_, for disposal to previous
};

}  // namespace platform::codec
