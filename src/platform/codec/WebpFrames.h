#pragma once
// The frames of an animated WebP through libwebp's animation decoder, which blends each
// frame over the canvas or not and disposes of it to transparent as the frame says,
// the canvas starting transparent. Each canvas comes converted to the display's colours
// as the file's profile says, and put over the background when one is given. A frame's
// delay is the time between its timestamp and the one before it. A body cut short plays
// the frames whose chunks came whole, and breaks after the last of them.

#include <memory>
#include <string>

#include "platform/codec/Decoder.h"
#include "platform/codec/FrameSource.h"

namespace platform::codec {

class WebpFrames final : public FrameSource {
 public:
  // Null for a body that is no animated WebP with a whole frame, or whose three canvases
  // (libwebp's two and the one handed out) are past the limit.
  static std::unique_ptr<WebpFrames> Open(std::string body, const DecodeOptions& options);
  ~WebpFrames() override;

  std::optional<AnimationFrame> Next() override;
  void Rewind() override;

 private:
  struct Decoder;
  WebpFrames() = default;

  std::string body_;  // what libwebp's decoder reads from: a cut body's whole chunks
  bool cut_ = false;  // the body was cut: the frames end in a break
  std::unique_ptr<Decoder> decoder_;
  int lastTimestamp_ = 0;
  std::optional<uint32_t> background_;
  std::shared_ptr<const ColorConversion> colors_;
};

}  // namespace platform::codec
