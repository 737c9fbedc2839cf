#include "platform/remote/SparePixelFile.h"

#include <sys/stat.h>

#include <utility>

namespace platform::remote {

SparePixelFile& SparePixelFile::Pictures() {
  // Never destroyed: pictures may still give their files back while the program ends.
  union Forever {
    Forever() : spare() {}
    ~Forever() {}
    SparePixelFile spare;
  };
  static Forever forever;
  return forever.spare;
}

void SparePixelFile::Give(process::UniqueFd file) {
  struct stat status;
  if (!file.Valid() || fstat(file.Get(), &status) != 0 || status.st_size < 0 ||
      static_cast<uint64_t>(status.st_size) < kSmallest)
    return;
  process::UniqueFd before;
  {
    const std::lock_guard lock(mutex_);
    before = std::exchange(kept_, std::move(file));
    bytes_ = static_cast<uint64_t>(status.st_size);
  }
  // `before` is closed here, outside the lock: its pages go back to the system.
}

process::UniqueFd SparePixelFile::Take(uint64_t* bytes) {
  const std::lock_guard lock(mutex_);
  *bytes = std::exchange(bytes_, 0);
  return std::move(kept_);
}

uint64_t SparePixelFile::KeptBytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace platform::remote
