#pragma once
// The frames of an animated JPEG XL through libjxl, which coalesces each displayed frame
// (its layers, blended as the file says) into a whole canvas; the frames come in the
// colours, orientation and alpha of the unit's still picture (JxlDecoding.h), each
// staying for its duration in the animation's ticks, and play as many times as the
// animation header's loop count says (0: for ever).
//
// What counts against the limit, from the basic info before any frame is decoded: the
// canvas handed out and the two a player holds, libjxl's images as the still decode
// estimates them, every allocation through its memory manager as it is made, and the
// 16-bit samples of a deeper picture whose colours are converted.

#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <memory>
#include <string>

#include "platform/codec/Decoder.h"
#include "platform/codec/FrameSource.h"
#include "platform/codec/JxlDecoding.h"

namespace platform::codec {

class JxlFrames final : public FrameSource {
 public:
  // Null for a body that is no animation, or whose frames would go past the limit.
  static std::unique_ptr<JxlFrames> Open(std::string body, const DecodeOptions& options);

  std::optional<AnimationFrame> Next() override;
  void Rewind() override;

 private:
  explicit JxlFrames(const DecodeOptions& options) : memory_(options) {}
  // The input given again, from the start.
  bool Input();

  std::string body_;  // what libjxl reads from, in place
  DecodeOptions options_;
  // Declared before the decoder and runner, which allocate through it.
  jxl::CountingMemory memory_;
  JxlMemoryManager manager_{};
  JxlDecoderPtr decoder_;
  JxlThreadParallelRunnerPtr runner_;
  JxlBasicInfo info_{};
  jxl::OutputColours out_;
};

}  // namespace platform::codec
