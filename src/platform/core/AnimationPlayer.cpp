#include "platform/core/AnimationPlayer.h"

#include <utility>

namespace platform {

AnimationPlayer::AnimationPlayer(std::unique_ptr<codec::FrameSource> source, Clock clock,
                                 std::function<void()> ready)
    : source_(std::move(source)),
      spare_(source_->Spare()),
      clock_(std::move(clock)),
      ready_(std::move(ready)),
      passFirst_(source_->LoadShowsFirst()),
      first_(passFirst_) {
  due_ = clock_();
  worker_ = std::thread([this] { Work(); });
}

AnimationPlayer::~AnimationPlayer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // A frame on its way from another process is not waited for.
  source_->Abandon();
  worker_.join();
}

void AnimationPlayer::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || (wanted_ && !paused_ && !decodedAll_); });
    if (stop_) return;
    std::optional<Ready> frame = Decode(lock);
    if (stop_) return;
    wanted_ = false;
    if (frame) {
      decodedAll_ = frame->last;
      next_ = std::move(frame);
    } else {
      decodedAll_ = true;
    }
    lock.unlock();
    ready_();
    lock.lock();
    wake_.notify_all();  // WaitIdle
  }
}

std::optional<AnimationPlayer::Ready> AnimationPlayer::Decode(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  const uint32_t plays = source_->Plays();
  std::optional<codec::AnimationFrame> frame =
      std::exchange(passFirst_, false) ? source_->PassFirst() : source_->Next();
  if (!frame && !source_->Broken()) {
    // A loop is over: the next one, unless it was the last or had no frames.
    const bool another = (plays == 0 || playsDone_ + 1 < plays) && frameInLoop_;
    ++playsDone_;
    frameInLoop_ = false;
    if (another) {
      source_->Rewind();
      frame = source_->Next();
    }
  }
  lock.lock();
  if (!frame) return std::nullopt;
  frameInLoop_ = true;
  Ready ready;
  ready.last = frame->endsLoop && plays != 0 && playsDone_ + 1 >= plays;
  ready.frame = std::move(*frame);
  return ready;
}

std::optional<codec::PixelBuffer> AnimationPlayer::Tick() {
  std::unique_lock lock(mutex_);
  if (ended_) return std::nullopt;
  if (!next_) {
    if (decodedAll_) ended_ = true;
    return std::nullopt;
  }
  const int delay = next_->frame.delayMs;
  if (first_) {
    // Shown at the start already: it tells when the second frame is due.
    first_ = false;
    due_ += delay;
    // Its canvas (if it was made) is never shown: the next frame is written into it.
    if (!next_->frame.canvas.Empty()) spare_->Give(std::move(next_->frame.canvas));
    next_.reset();
    wanted_ = true;
    wake_.notify_all();
    return std::nullopt;
  }
  const int64_t now = clock_();
  if (now < due_) return std::nullopt;
  const int64_t due = due_;
  due_ += delay;
  const bool last = next_->last;
  if (!last && now >= due_) {
    // Ready only after its time was over: passed over for the next one, into its canvas.
    ++passedOver_;
    spare_->Give(std::move(next_->frame.canvas));
    next_.reset();
    wanted_ = true;
    wake_.notify_all();
    return std::nullopt;
  }
  codec::PixelBuffer canvas = std::move(next_->frame.canvas);
  next_.reset();
  shownDue_ = due;
  if (last) {
    ended_ = true;
  } else {
    wanted_ = true;
    wake_.notify_all();
  }
  return canvas;
}

std::optional<int64_t> AnimationPlayer::NextDue() const {
  std::lock_guard lock(mutex_);
  if (ended_ || !next_) return std::nullopt;
  return due_;
}

bool AnimationPlayer::Ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

int64_t AnimationPlayer::ShownDue() const {
  std::lock_guard lock(mutex_);
  return shownDue_;
}

uint64_t AnimationPlayer::PassedOver() const {
  std::lock_guard lock(mutex_);
  return passedOver_;
}

void AnimationPlayer::Pause() {
  std::lock_guard lock(mutex_);
  paused_ = true;
}

void AnimationPlayer::Resume() {
  {
    std::lock_guard lock(mutex_);
    if (!paused_) return;
    paused_ = false;
    const int64_t now = clock_();
    if (!first_ && due_ < now) due_ = now;
  }
  wake_.notify_all();
}

void AnimationPlayer::WaitIdle() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return next_.has_value() || decodedAll_ || paused_ || !wanted_; });
}

}  // namespace platform
