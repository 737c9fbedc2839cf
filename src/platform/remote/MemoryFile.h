#pragma once
// Memory files (memfd), in which bodies and pixels pass between the viewer and its
// decoder program without going through the socket.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/process/UniqueFd.h"

namespace platform::remote {

// A memory file with a copy of `bytes`, sealed against every change: whoever maps it
// reads bytes that neither change nor end sooner under it. Invalid when there is no
// memory for it.
process::UniqueFd SealedCopy(std::span<const uint8_t> bytes);

// Whether the memory file `fd` is sealed against being made shorter (and, with
// `unwritable`, against writes), and holds at least `bytes`: a mapping of that many
// can then be read whole, whoever else holds the file.
bool SealedAndLongEnough(int fd, uint64_t bytes, bool unwritable);

// The first bytes of a memory file, mapped for reading; unmapped with the object.
class MappedBytes {
 public:
  // Empty unless the file is sealed as SealedCopy seals it and holds `bytes` (not 0).
  static MappedBytes OfSealed(int fd, uint64_t bytes);
  MappedBytes() = default;
  ~MappedBytes();
  MappedBytes(MappedBytes&& other) noexcept;
  MappedBytes& operator=(MappedBytes&& other) noexcept;
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;

  bool Empty() const { return data_ == nullptr; }
  std::span<const uint8_t> Bytes() const { return {data_, size_}; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace platform::remote
