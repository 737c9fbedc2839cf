// The decoder program's picture memory: every page of a block is made before the block
// is handed out, a small block's on one thread and a large one's in parts on several,
// and each block is a memory file of its own until it is freed.
#include "decoder/SharedPixelMemory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

}  // namespace
