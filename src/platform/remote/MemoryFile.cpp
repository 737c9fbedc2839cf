#include "platform/remote/MemoryFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <utility>

namespace platform::remote {

process::UniqueFd SealedCopy(std::span<const uint8_t> bytes) {
  process::UniqueFd fd(memfd_create("imagevcl-body", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.Valid()) return fd;
  // Written, not mapped: a file with a writable mapping cannot be sealed against writes.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return process::UniqueFd();
    done += static_cast<size_t>(n);
  }
  if (fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return process::UniqueFd();
  return fd;
}

bool SealedAndLongEnough(int fd, uint64_t bytes, bool unwritable) {
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_SHRINK) == 0) return false;
  if (unwritable && (seals & F_SEAL_WRITE) == 0) return false;
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_size >= 0 &&
         static_cast<uint64_t>(status.st_size) >= bytes;
}

MappedBytes MappedBytes::OfSealed(int fd, uint64_t bytes) {
  MappedBytes mapped;
  if (bytes == 0 || bytes > std::numeric_limits<size_t>::max() ||
      !SealedAndLongEnough(fd, bytes, true))
    return mapped;
  void* p = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return mapped;
  mapped.data_ = static_cast<const uint8_t*>(p);
  mapped.size_ = static_cast<size_t>(bytes);
  return mapped;
}

MappedBytes::~MappedBytes() {
  if (data_ != nullptr) munmap(const_cast<uint8_t*>(data_), size_);
}

MappedBytes::MappedBytes(MappedBytes&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& o) noexcept {
  if (this != &o) {
    if (data_ != nullptr) munmap(const_cast<uint8_t*>(data_), size_);
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
  }
  return *this;
}

}  // namespace platform::remote
