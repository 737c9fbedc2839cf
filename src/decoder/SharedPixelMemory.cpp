#include "decoder/SharedPixelMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace decoder {

namespace {

struct Block {
  void* address;
  int file;
};

// The blocks given and not yet freed: a few at a time (a picture and the buffer a unit
// turns it from).
std::mutex mutex;
std::vector<Block> blocks;

// Page-aligned, which is more than any alignment a unit needs. The memory files have
// no huge pages, so their pages are made in one go (MAP_POPULATE) rather than one
// fault at a time as the decoder first writes each.
void* Allocate(size_t bytes, size_t) {
  const int file = memfd_create("imagevcl-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (file < 0) return nullptr;
  void* address = MAP_FAILED;
  if (ftruncate(file, static_cast<off_t>(bytes)) == 0)
    address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, file, 0);
  if (address == MAP_FAILED) {
    close(file);
    return nullptr;
  }
  try {
    const std::lock_guard lock(mutex);
    blocks.push_back({address, file});
  } catch (...) {
    munmap(address, bytes);
    close(file);
    return nullptr;
  }
  return address;
}

void Free(void* address, size_t bytes) {
  munmap(address, bytes);
  const std::lock_guard lock(mutex);
  const auto it = std::find_if(blocks.begin(), blocks.end(),
                               [address](const Block& b) { return b.address == address; });
  if (it == blocks.end()) return;
  close(it->file);
  blocks.erase(it);
}

constexpr platform::codec::PixelBuffer::Memory kMemory = {Allocate, Free};

}  // namespace

const platform::codec::PixelBuffer::Memory& SharedPixelMemory::Memory() {
  return kMemory;
}

int SharedPixelMemory::FileOf(const void* address) {
  const std::lock_guard lock(mutex);
  for (const Block& b : blocks)
    if (b.address == address) return b.file;
  return -1;
}

}  // namespace decoder
