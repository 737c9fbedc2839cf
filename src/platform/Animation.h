#pragma once
// An animated picture's frames played after its first, which its load has drawn: each
// frame comes when it is due, drawn over the colour the picture was loaded over (as
// the first was), the file's loop count honoured, the last frame staying when the
// frames end. Frames are decoded one ahead on a thread of their own, and only while
// the control the picture is shown on is on a window that is shown and not minimised.
// Playing stops when the animation goes.

#include <cstdint>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/Control.h"
#include "platform/codec/FrameSource.h"
#include "runtime/Slot.h"

namespace platform {

class Animation;
// Defined by the backend: the frames played on `shownOn`.
std::unique_ptr<Animation> PlayFrames(std::unique_ptr<codec::FrameSource> frames, bool opaque,
                                      const Control& shownOn);

class Animation {
 public:
  ~Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // On the toolkit's thread: the frame to show now, of the first frame's size.
  Slot<void(const Bitmap&)> OnFrame;

  // How the frames have kept their time, for measuring it: the frames handed to OnFrame
  // so far and when the last of them was due (milliseconds of the steady clock), and the
  // frames passed over because they were ready only once the next one was due.
  struct Timing {
    uint64_t shown = 0;
    int64_t lastDueMs = 0;
    uint64_t passedOver = 0;
  };
  Timing FrameTiming() const;

  struct State;

 private:
  friend std::unique_ptr<Animation> PlayFrames(std::unique_ptr<codec::FrameSource>, bool,
                                               const Control&);
  explicit Animation(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace platform
