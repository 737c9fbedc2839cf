#pragma once
// The decoder process kept between decodes, so that a later picture finds one started:
// one at most stands idle. The first decode that needs one starts it; the end of this
// program ends it.

#include <memory>
#include <mutex>

#include "platform/remote/DecoderProcess.h"

namespace platform::remote {

class DecoderPool {
 public:
  static DecoderPool& Instance();
  ~DecoderPool() = default;  // the idle decoder, if any, is killed and reaped with it

  // The idle decoder, or a new one; null when none can be started.
  std::unique_ptr<DecoderProcess> Take();
  // A decoder that has answered, kept for the next decode; ended when one is kept already.
  void Give(std::unique_ptr<DecoderProcess> process);
  // Ends the idle decoder: the next decode starts another.
  void EndIdle();

 private:
  DecoderPool() = default;

  std::mutex mutex_;
  std::unique_ptr<DecoderProcess> idle_;
};

}  // namespace platform::remote
