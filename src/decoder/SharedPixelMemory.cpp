#include "decoder/SharedPixelMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/codec/WorkerThreads.h"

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

// Page-aligned, which is more than any alignment a unit needs. The memory files have
// no huge pages, so their pages are made before the block is handed out (MakeAllPages).
void* Allocate(size_t bytes, size_t) {
  const int file = memfd_create("imagevcl-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (file < 0) return nullptr;
  void* address = MAP_FAILED;
  if (ftruncate(file, static_cast<off_t>(bytes)) == 0)
    address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  if (address == MAP_FAILED) {
    close(file);
    return nullptr;
  }
  MakeAllPages(address, bytes);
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
