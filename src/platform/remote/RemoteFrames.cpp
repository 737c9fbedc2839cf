#include "platform/remote/RemoteFrames.h"

#include <utility>

#include "platform/remote/DecoderPool.h"
#include "platform/remote/MemoryFile.h"

namespace platform::remote {

std::unique_ptr<RemoteFrames> RemoteFrames::Open(codec::DecoderUnit unit,
                                                 std::span<const uint8_t> body,
                                                 const codec::DecodeOptions& options,
                                                 int frameTimeoutMs) {
  if (body.empty() || options.maxPixelBytes <= 0 || options.Cancelled()) return nullptr;
  const process::UniqueFd sealed = SealedCopy(body);
  if (!sealed.Valid()) return nullptr;
  DecoderPool& pool = DecoderPool::Instance();
  // Twice at most: an idle decoder may have ended since its last answer.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<DecoderProcess> process = pool.Take();
    if (!process) return nullptr;
    const DecoderProcess::Opened opened =
        process->OpenFrames(unit, sealed.Get(), body.size(), options);
    if (opened.outcome == DecoderProcess::Outcome::kUnsent) continue;
    if (opened.outcome != DecoderProcess::Outcome::kAnswered) return nullptr;
    if (!opened.opened) {
      pool.Give(std::move(process));
      return nullptr;
    }
    std::unique_ptr<RemoteFrames> frames(new RemoteFrames());
    frames->process_ = std::move(process);
    frames->width_ = opened.width;
    frames->height_ = opened.height;
    frames->plays_ = opened.plays;
    frames->loadShowsFirst_ = opened.loadShowsFirst;
    frames->options_ = options;
    frames->options_.cancelled = &frames->abandoned_;
    frames->timeoutMs_ = frameTimeoutMs;
    return frames;
  }
  return nullptr;
}

RemoteFrames::~RemoteFrames() {
  if (!process_ || !process_->Running()) return;
  // Idle: its frames go, and it serves the next load.
  process_->EndFrames();
  DecoderPool::Instance().Give(std::move(process_));
}

void RemoteFrames::Abandon() {
  abandoned_.store(true, std::memory_order_relaxed);
}

std::optional<codec::AnimationFrame> RemoteFrames::Next() {
  if (broken_) return std::nullopt;
  // The canvas last given back goes to the decoder for this frame (SparePixelFile.h).
  if (Spare()->Holds()) {
    const codec::PixelBuffer sentBack = Spare()->Take(width_, height_);
  }
  DecoderProcess::NextResult next = process_->NextFrame(width_, height_, options_, timeoutMs_);
  if (next.outcome != DecoderProcess::Outcome::kAnswered) {
    broken_ = true;  // the process died, timed out or was given up: nothing more comes
    return std::nullopt;
  }
  if (!next.frame) broken_ = next.broken;
  return std::move(next.frame);
}

void RemoteFrames::Rewind() {
  if (broken_) return;
  if (process_->RewindFrames(options_, timeoutMs_) != DecoderProcess::Outcome::kAnswered)
    broken_ = true;
}

}  // namespace platform::remote
