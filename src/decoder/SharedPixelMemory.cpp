#include "decoder/SharedPixelMemory.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/codec/WorkerThreads.h"

namespace decoder {

namespace {

using platform::process::UniqueFd;

struct Block {
  void* address;
  size_t bytes;  // mapped
  UniqueFd file;
  uint64_t fileBytes;
  bool handedOver;
};

// The blocks given and not yet freed: a few at a time (a picture and the buffer a unit
// turns it from).
std::mutex mutex;
std::vector<Block> blocks;

// The file kept for a later block, and its size.
UniqueFd kept;
uint64_t keptBytes = 0;

// A smaller file is not kept: its pages cost little to make.
constexpr uint64_t kKeepFromBytes = uint64_t{8} << 20;

// A block this large has its pages made by several threads at once, each a part: making
// the pages of a memory file (taking and clearing each) is most of what a picture's
// block costs, 55 ms for a 4000 x 3000 picture on one thread, 19 on four. More than four
// gained nothing, and no more start than the process has processors to run them on.
constexpr size_t kSplitFromBytes = size_t{8} << 20;
constexpr unsigned kMostThreads = 4;

// Makes the pages of [begin, begin + bytes) (page-aligned) writable in one go rather
// than one fault at a time as the decoder first writes each: all at once where the
// kernel can (MADV_POPULATE_WRITE, Linux 5.14), else by a write to each page.
void MakePages(uint8_t* begin, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  if (madvise(begin, bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL) return;
#endif
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (size_t at = 0; at < bytes; at += page) static_cast<volatile uint8_t*>(begin)[at] = 0;
}

void MakeAllPages(void* address, size_t bytes) {
  uint8_t* const begin = static_cast<uint8_t*>(address);
  const unsigned parts =
      bytes < kSplitFromBytes
          ? 1
          : std::min<unsigned>(kMostThreads, platform::codec::ProcessorsAvailable());
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t part = (bytes / parts + page - 1) / page * page;
  std::vector<std::thread> helpers;
  size_t at = part;  // the first part is this thread's
  try {
    for (; at < bytes; at += part)
      helpers.emplace_back(MakePages, begin + at, std::min(part, bytes - at));
  } catch (const std::system_error&) {
    // No more threads to be had: the parts left are made here.
  }
  MakePages(begin, std::min(part, bytes));
  for (; at < bytes; at += part) MakePages(begin + at, std::min(part, bytes - at));
  for (std::thread& helper : helpers) helper.join();
}

// Keeps `file` of `bytes` in place of the file kept before, which is closed.
void KeepFile(UniqueFd file, uint64_t bytes) {
  UniqueFd before;  // closed after the lock is let go
  const std::lock_guard lock(mutex);
  before = std::exchange(kept, std::move(file));
  keptBytes = bytes;
}

// The kept file when it holds `bytes` and is not more than twice that (a much larger one
// would be held by a small picture for as long as the viewer shows it); invalid
// otherwise, and the kept file stays.
UniqueFd KeptFileFor(size_t bytes, uint64_t* fileBytes) {
  const std::lock_guard lock(mutex);
  if (!kept.Valid() || keptBytes < bytes || keptBytes / 2 > bytes) return UniqueFd();
  *fileBytes = std::exchange(keptBytes, 0);
  return std::move(kept);
}

// A new memory file of `bytes`, invalid when there is no memory for it.
UniqueFd NewFile(size_t bytes) {
  UniqueFd file(memfd_create("imagevcl-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (file.Valid() && ftruncate(file.Get(), static_cast<off_t>(bytes)) != 0) file.Reset();
  return file;
}

void* Map(int file, size_t bytes) {
  return mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
}

// Page-aligned, which is more than any alignment a unit needs. The memory files have
// no huge pages, so their pages are made before the block is handed out (MakeAllPages);
// in a kept file they are there already, and are only mapped.
void* Allocate(size_t bytes, size_t) {
  uint64_t fileBytes = bytes;
  UniqueFd file = KeptFileFor(bytes, &fileBytes);
  void* address = file.Valid() ? Map(file.Get(), bytes) : MAP_FAILED;
  if (address == MAP_FAILED) {
    fileBytes = bytes;
    file = NewFile(bytes);
    if (!file.Valid()) return nullptr;
    address = Map(file.Get(), bytes);
    if (address == MAP_FAILED) return nullptr;
  }
  MakeAllPages(address, bytes);
  try {
    const std::lock_guard lock(mutex);
    blocks.push_back({address, bytes, std::move(file), fileBytes, false});
  } catch (...) {
    munmap(address, bytes);
    return nullptr;
  }
  return address;
}

void Free(void* address, size_t) {
  UniqueFd file;
  uint64_t fileBytes = 0;
  {
    const std::lock_guard lock(mutex);
    const auto it = std::find_if(blocks.begin(), blocks.end(),
                                 [address](const Block& b) { return b.address == address; });
    if (it == blocks.end()) return;
    munmap(it->address, it->bytes);
    if (!it->handedOver) {
      file = std::move(it->file);
      fileBytes = it->fileBytes;
    }
    blocks.erase(it);
  }
  if (file.Valid() && fileBytes >= kKeepFromBytes) KeepFile(std::move(file), fileBytes);
}

constexpr platform::codec::PixelBuffer::Memory kMemory = {Allocate, Free};

}  // namespace

const platform::codec::PixelBuffer::Memory& SharedPixelMemory::Memory() {
  return kMemory;
}

int SharedPixelMemory::FileOf(const void* address) {
  const std::lock_guard lock(mutex);
  for (const Block& b : blocks)
    if (b.address == address) return b.file.Get();
  return -1;
}

void SharedPixelMemory::HandOver(const void* address) {
  const std::lock_guard lock(mutex);
  for (Block& b : blocks)
    if (b.address == address) b.handedOver = true;
}

void SharedPixelMemory::Keep(UniqueFd file, uint64_t bytes) {
  struct stat status;
  if (!file.Valid() || bytes < kKeepFromBytes || fstat(file.Get(), &status) != 0 ||
      status.st_size < 0 || static_cast<uint64_t>(status.st_size) != bytes ||
      bytes > std::numeric_limits<size_t>::max())
    return;
  KeepFile(std::move(file), bytes);
}

uint64_t SharedPixelMemory::KeptBytes() {
  const std::lock_guard lock(mutex);
  return keptBytes;
}

}  // namespace decoder
