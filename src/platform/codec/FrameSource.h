#pragma once
// The frames of an animation, composed one after another on the picture's canvas as
// the format's disposal and blending say, each with how long it stays. A source is
// read from one thread at a time, and keeps only what the next frame needs (its
// canvas, and what a frame that restores may need back), never the frames it gave.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/codec/PixelBuffer.h"
#include "platform/codec/SpareCanvas.h"

namespace platform::codec {

struct AnimationFrame {
  PixelBuffer canvas;     // the whole canvas as it stands after the frame, the caller's own
  int delayMs = 0;        // how long it is shown; 10 ms or less already made 100
  bool endsLoop = false;  // known to be the last frame of a loop
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The next frame, or nothing at the end of the frames, at the first frame that does not
  // decode whole (a truncated body) and when memory runs out.
  virtual std::optional<AnimationFrame> Next() = 0;
  // The first frame, which the load has shown, passed over: made only as far as the
  // frames after it need it. Its canvas is empty; nothing at the end of the frames.
  virtual std::optional<AnimationFrame> PassFirst() {
    std::optional<AnimationFrame> frame = Next();
    if (frame) spare_->Give(std::move(frame->canvas));
    return frame;
  }
  // Back before the first frame, for the next loop.
  virtual void Rewind() = 0;
  // The frames are not wanted any more: from any thread, while Next or Rewind may run.
  // A source that waits on something outside itself (another process) stops waiting
  // soon, and gives nothing more; one that decodes here has nothing to do.
  virtual void Abandon() {}
  // How many times the frames are played in all; 0 for ever.
  uint32_t Plays() const { return plays_; }
  // Whether the frames ended at one that did not decode whole: they end there for good.
  bool Broken() const { return broken_; }
  // Whether the picture the load shows is the first frame; else (an APNG's default image
  // that is no frame of it) the first frame is shown too, once playing starts.
  bool LoadShowsFirst() const { return loadShowsFirst_; }
  // The canvas's sides.
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Where a canvas handed out goes back once nothing shows it, for a later frame to be
  // written into.
  const std::shared_ptr<SpareCanvas>& Spare() const { return spare_; }

 protected:
  // The memory of the next canvas handed out, every pixel of which the source writes.
  PixelBuffer CanvasToHandOut(int width, int height) { return spare_->Take(width, height); }

  int width_ = 0, height_ = 0;
  uint32_t plays_ = 0;
  bool broken_ = false;
  bool loadShowsFirst_ = true;

 private:
  std::shared_ptr<SpareCanvas> spare_ = std::make_shared<SpareCanvas>();
};

// Delays of 10 ms or less play as 100 ms, as browsers do.
constexpr int ShownDelay(int64_t ms) {
  return ms <= 10 ? 100 : ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

}  // namespace platform::codec
