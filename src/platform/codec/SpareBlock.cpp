#include "platform/codec/SpareBlock.h"

#include <cstdlib>
#include <utility>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace platform::codec {

namespace {

// The block's own size: an allocation rounded up may be longer than it was asked for.
size_t BlockSize(void* block, size_t bytes) {
#if defined(__linux__)
  const size_t usable = malloc_usable_size(block);
  if (usable > bytes) return usable;
#else
  (void)block;
#endif
  return bytes;
}

// Its pages stay where they are until the system needs them.
void LetReclaim(void* block, size_t bytes) {
#if defined(__linux__) && defined(MADV_FREE)
  constexpr size_t kPage = 4096;
  madvise(block, bytes & ~(kPage - 1), MADV_FREE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace

SpareBlock& SpareBlock::Pictures() {
  // Never destroyed: pictures may still give their blocks back while the program ends.
  union Forever {
    Forever() : spare() {}
    ~Forever() {}
    SpareBlock spare;
  };
  static Forever forever;
  return forever.spare;
}

SpareBlock::~SpareBlock() {
  Release();
}

void* SpareBlock::Take(size_t bytes) {
  const std::lock_guard lock(mutex_);
  if (kept_ == nullptr || bytes_ < bytes || bytes_ / 2 > bytes) return nullptr;
  bytes_ = 0;
  return std::exchange(kept_, nullptr);
}

void SpareBlock::Give(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kSmallest) {
    std::free(block);
    return;
  }
  bytes = BlockSize(block, bytes);
  LetReclaim(block, bytes);
  void* before;
  {
    const std::lock_guard lock(mutex_);
    before = std::exchange(kept_, block);
    bytes_ = bytes;
  }
  std::free(before);
}

size_t SpareBlock::KeptBytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

void SpareBlock::Release() {
  void* before;
  {
    const std::lock_guard lock(mutex_);
    before = std::exchange(kept_, nullptr);
    bytes_ = 0;
  }
  std::free(before);
}

}  // namespace platform::codec
