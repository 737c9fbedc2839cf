#pragma once
// An animation's frames decoded in the decoder program: the frame source over there
// (the unit's own, which keeps libavif's or libjxl's state between frames) is opened from
// the body, and each next canvas is asked for as it comes due and comes back in a memory
// file, mapped here as the canvas's own memory. A canvas the player gives back goes to
// the decoder with the next request, to be written there again.
//
// The source holds a decoder process of its own for as long as it plays, taken from the
// pool (DecoderPool.h); loads meanwhile take another. When that process dies, answers
// nonsense or takes longer than the time limit for a frame (it is killed then), the
// frames break there: the animation ends on the last frame that came. Abandoned (the
// player ends), a frame being waited for is given up within a few milliseconds and the
// process killed; one left idle is told to let its frames go and goes back to the pool.

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <span>

#include "platform/codec/Decoder.h"
#include "platform/codec/FormatTable.h"
#include "platform/codec/FrameSource.h"
#include "platform/remote/DecoderProcess.h"

namespace platform::remote {

class RemoteFrames final : public codec::FrameSource {
 public:
  // How long a frame may take over there.
  static constexpr int kFrameTimeoutMs = 10000;

  // The frames `unit` has of `body` over there; null when it has none to play, or no
  // decoder answers. The open is given up as a decode is (`options.cancelled`).
  static std::unique_ptr<RemoteFrames> Open(codec::DecoderUnit unit, std::span<const uint8_t> body,
                                            const codec::DecodeOptions& options,
                                            int frameTimeoutMs = kFrameTimeoutMs);
  ~RemoteFrames() override;

  std::optional<codec::AnimationFrame> Next() override;
  void Rewind() override;
  void Abandon() override;

  // The decoder process the frames come from; -1 once it has ended.
  pid_t DecoderPid() const { return process_ ? process_->Pid() : -1; }

 private:
  RemoteFrames() = default;

  std::unique_ptr<DecoderProcess> process_;
  codec::DecodeOptions options_;  // its cancel flag: abandoned_
  std::atomic<bool> abandoned_{false};
  int timeoutMs_ = kFrameTimeoutMs;
};

}  // namespace platform::remote
