#include "platform/remote/DecoderPool.h"

#include <utility>

namespace platform::remote {

DecoderPool& DecoderPool::Instance() {
  static DecoderPool pool;
  return pool;
}

std::unique_ptr<DecoderProcess> DecoderPool::Take() {
  {
    const std::lock_guard lock(mutex_);
    if (idle_) return std::move(idle_);
  }
  return DecoderProcess::Start();
}

void DecoderPool::Give(std::unique_ptr<DecoderProcess> process) {
  if (!process || !process->Running()) return;
  std::unique_ptr<DecoderProcess> spare;
  {
    const std::lock_guard lock(mutex_);
    if (!idle_) {
      idle_ = std::move(process);
      return;
    }
    spare = std::move(process);
  }
  // Killed outside the lock: another decode may take the idle one meanwhile.
}

void DecoderPool::EndIdle() {
  std::unique_ptr<DecoderProcess> idle;
  {
    const std::lock_guard lock(mutex_);
    idle = std::move(idle_);
  }
}

}  // namespace platform::remote
