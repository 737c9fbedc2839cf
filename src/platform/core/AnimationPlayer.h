#pragma once
// Inside the platform layer only: plays an animation's frames after its first, which
// the load has shown already (all of them, the first at the start, when the load showed
// a picture that is no frame). A worker thread decodes the frame after the shown one and
// then waits, so at most one frame stands ready beside the shown one. Each frame is due
// at the sum of the delays before it, counted from the start, so nothing drifts over
// many loops; a frame that comes ready only after the next one is due is passed over
// (the last frame of the animation never is). The frames loop as many times as the
// source says, and end for good at a frame that does not decode, the shown one staying.
//
// Everything but the worker runs on one thread (the toolkit's): it calls Tick when the
// clock reaches NextDue, and when the worker tells that a frame is ready.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/codec/FrameSource.h"

namespace platform {

class AnimationPlayer {
 public:
  // Milliseconds of a steady clock.
  using Clock = std::function<int64_t()>;
  // `ready` runs on the worker each time a frame it decoded stands ready (or the frames
  // have ended); it should get Tick called soon on the player's thread. The start is now.
  AnimationPlayer(std::unique_ptr<codec::FrameSource> source, Clock clock,
                  std::function<void()> ready);
  // Stops the worker, waiting for a decode it is in (one the source can abandon is).
  ~AnimationPlayer();
  AnimationPlayer(const AnimationPlayer&) = delete;
  AnimationPlayer& operator=(const AnimationPlayer&) = delete;

  // The frame to show now, when one has come due and is ready; the player then asks the
  // worker for the one after it.
  std::optional<codec::PixelBuffer> Tick();
  // When Tick should next be called by the clock; nothing while the ready frame is still
  // being decoded (`ready` tells) and once the frames have ended.
  std::optional<int64_t> NextDue() const;
  bool Ended() const;
  // When the frame Tick gave last was due, and how many frames were passed over so far.
  int64_t ShownDue() const;
  uint64_t PassedOver() const;

  // While paused (the window is not shown) nothing more is decoded; on resuming the
  // frame that stands ready is due at once and the ones after it count from then.
  void Pause();
  void Resume();

  // Where a frame's canvas goes back once it is shown no more (FrameSource::Spare).
  const std::shared_ptr<codec::SpareCanvas>& Spare() const { return spare_; }

  // For tests: waits until the worker stands idle (a frame ready, or the frames ended).
  void WaitIdle();

 private:
  struct Ready {
    codec::AnimationFrame frame;
    bool last = false;  // no frame comes after it
  };
  void Work();
  // Under the lock: the next frame, looping where the source ends.
  std::optional<Ready> Decode(std::unique_lock<std::mutex>& lock);

  std::unique_ptr<codec::FrameSource> source_;  // the worker's alone once it runs
  std::shared_ptr<codec::SpareCanvas> spare_;   // the source's, taken before it runs
  Clock clock_;
  std::function<void()> ready_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Ready> next_;  // decoded, waiting to be due
  bool wanted_ = true;         // the worker is to decode the next frame
  bool decodedAll_ = false;    // the worker has found the end of the frames
  bool stop_ = false;
  bool paused_ = false;
  // The worker's own.
  bool passFirst_ = true;     // the first frame is the load's: passed, not shown
  uint32_t playsDone_ = 0;    // whole loops decoded
  bool frameInLoop_ = false;  // the loop being decoded has given a frame

  // The player's thread's own.
  // The first frame the worker gives is the one shown at the load (unless that was no
  // frame): it only tells when the second is due.
  bool first_ = true;
  int64_t due_ = 0;     // when the ready frame (or the next one) is due
  bool ended_ = false;  // the last frame is shown: nothing more comes
  int64_t shownDue_ = 0;
  uint64_t passedOver_ = 0;
  std::thread worker_;
};

}  // namespace platform
