// The decoder program's picture memory: every page of a block is made before the block
// is handed out, a small block's on one thread and a large one's in parts on several,
// and each block is a memory file of its own until it is freed; a large block is made
// in the file a large block freed unsent, or the viewer sent back, left, where it fits.
#include "decoder/SharedPixelMemory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

TEST(SharedPixelMemoryTest, EveryPageOfABlockIsThereBeforeTheDecoderWritesIt) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const platform::codec::PixelBuffer::Memory& memory = decoder::SharedPixelMemory::Memory();
  // One page; just under the size made in parts; just over it, with a short last part;
  // a 4000 x 3000 picture's.
  for (const size_t bytes :
       {page, (size_t{8} << 20) - page, (size_t{8} << 20) + 3 * page, size_t{4000} * 3000 * 4}) {
    SCOPED_TRACE(bytes);
    void* block = memory.allocate(bytes, 64);
    ASSERT_NE(block, nullptr);
    std::vector<unsigned char> present((bytes + page - 1) / page);
    ASSERT_EQ(mincore(block, bytes, present.data()), 0);
    EXPECT_EQ(
        std::count_if(present.begin(), present.end(), [](unsigned char p) { return !(p & 1); }), 0)
        << "pages not made";
    EXPECT_GE(decoder::SharedPixelMemory::FileOf(block), 0);
    static_cast<unsigned char*>(block)[bytes - 1] = 1;  // the last byte is there to write
    memory.free(block, bytes);
    EXPECT_EQ(decoder::SharedPixelMemory::FileOf(block), -1);
  }
}

const platform::codec::PixelBuffer::Memory& memory = decoder::SharedPixelMemory::Memory();
// A 5120 x 2880 picture's block.
constexpr size_t kLarge = size_t{5120} * 2880 * 4;

ino_t FileId(const void* block) {
  struct stat status;
  EXPECT_EQ(fstat(decoder::SharedPixelMemory::FileOf(block), &status), 0);
  return status.st_ino;
}

// A block of `bytes` whose every byte is `mark`, freed unsent; its file's inode.
ino_t FreedMarked(size_t bytes, unsigned char mark) {
  void* block = memory.allocate(bytes, 64);
  EXPECT_NE(block, nullptr);
  const ino_t id = FileId(block);
  std::memset(block, mark, bytes);
  memory.free(block, bytes);
  return id;
}

// Whether the block holds the marks left in its file, at its first and last byte.
bool Marked(const void* block, size_t bytes, unsigned char mark) {
  const auto* b = static_cast<const unsigned char*>(block);
  return b[0] == mark && b[bytes - 1] == mark;
}

TEST(SharedPixelMemoryTest, ALargeBlockFreedUnsentHoldsTheNextOfAboutItsSize) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const struct {
    const char* what;
    size_t freed, next;
    bool same;
  } cases[] = {
      {"the same size again", kLarge, kLarge, true},
      {"a little over half of it", kLarge, kLarge / 2 + page, true},
      {"less than half of it", kLarge, kLarge / 2 - page, false},
      {"larger", kLarge, kLarge + page, false},
      {"a small block's file is not kept", (size_t{8} << 20) - page, (size_t{8} << 20) - page,
       false},
  };
  unsigned char mark = 0x10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++mark;
    const ino_t freed = FreedMarked(c.freed, mark);
    void* next = memory.allocate(c.next, 64);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(FileId(next) == freed, c.same);
    EXPECT_EQ(Marked(next, c.next, mark), c.same) << "pages not the freed block's";
    memory.free(next, c.next);
  }
}

TEST(SharedPixelMemoryTest, ABlockHandedToTheViewerIsNeverWrittenAgain) {
  void* held = memory.allocate(kLarge, 64);  // takes whatever was kept before
  void* sent = memory.allocate(kLarge, 64);
  ASSERT_NE(held, nullptr);
  ASSERT_NE(sent, nullptr);
  const ino_t sentFile = FileId(sent);
  std::memset(sent, 0x77, kLarge);
  decoder::SharedPixelMemory::HandOver(sent);
  memory.free(sent, kLarge);
  void* next = memory.allocate(kLarge, 64);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(FileId(next), sentFile);
  EXPECT_FALSE(Marked(next, kLarge, 0x77));
  memory.free(next, kLarge);
  memory.free(held, kLarge);
}

// The viewer's file is kept only when it is as large as its record says and large
// enough to be worth keeping; the next block that fits is made in it.
TEST(SharedPixelMemoryTest, AFileTheViewerSendsBackHoldsTheNextBlock) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const struct {
    const char* what;
    size_t fileBytes;
    uint64_t said;
    bool kept;
  } cases[] = {
      {"as it says", kLarge, kLarge, true},
      {"larger than it says", kLarge + page, kLarge, false},
      {"smaller than it says", kLarge, kLarge + page, false},
      {"too small to keep", size_t{4} << 20, size_t{4} << 20, false},
  };
  unsigned char mark = 0x40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++mark;
    platform::process::UniqueFd file(
        memfd_create("imagevcl-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    ASSERT_EQ(ftruncate(file.Get(), static_cast<off_t>(c.fileBytes)), 0);
    void* view = mmap(nullptr, c.fileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
    ASSERT_NE(view, MAP_FAILED);
    std::memset(view, mark, c.fileBytes);
    munmap(view, c.fileBytes);
    ASSERT_EQ(fcntl(file.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
    decoder::SharedPixelMemory::Keep(std::move(file), c.said);
    void* next = memory.allocate(c.fileBytes, 64);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Marked(next, c.fileBytes, mark), c.kept);
    memory.free(next, c.fileBytes);
  }
}

}  // namespace
