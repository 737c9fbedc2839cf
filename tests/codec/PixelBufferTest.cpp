// A pixel buffer frees its block the way the block came, once, whatever moves it
// went through: the memory in use when it was allocated, or the function it was
// adopted with (the viewer's mapping of a decoder's pixels, which a second unmap or
// a free() would break).
#include "platform/codec/PixelBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace platform::codec {
namespace {

struct Block {
  void* address;
  size_t bytes;
  bool operator==(const Block&) const = default;
};
std::vector<Block> given, freed;

void* CountedAllocate(size_t bytes, size_t align) {
  void* p = std::aligned_alloc(align, bytes);
  given.push_back({p, bytes});
  return p;
}
void CountedFree(void* block, size_t bytes) {
  freed.push_back({block, bytes});
  std::free(block);
}
constexpr PixelBuffer::Memory kCounted = {CountedAllocate, CountedFree};

TEST(PixelBufferTest, FreesEachBlockOnceTheWayItCame) {
  PixelBuffer fromHeap = PixelBuffer::Allocate(5, 3);
  PixelBuffer::UseMemory(kCounted);
  {
    PixelBuffer a = PixelBuffer::Allocate(5, 3);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(a.Data(), given[0].address);
    EXPECT_EQ(a.BlockBytes(), given[0].bytes);
    EXPECT_GE(a.BlockBytes(), a.ByteSize());
    PixelBuffer b = std::move(a);
    PixelBuffer c;
    c = std::move(b);
    EXPECT_TRUE(freed.empty());
    c = PixelBuffer::Allocate(2, 2);  // the first block goes now
    EXPECT_EQ(freed, std::vector<Block>{given[0]});
    fromHeap = std::move(c);  // the heap's block back to the heap, the second kept
    EXPECT_EQ(freed.size(), 1u);
  }
  PixelBuffer::UseMemory(PixelBuffer::HeapMemory());
  fromHeap = PixelBuffer::Allocate(1, 1);
  EXPECT_EQ(freed, given);
  EXPECT_EQ(given.size(), 2u) << "the heap again after UseMemory(HeapMemory())";

  static int adoptedFrees = 0;
  static uint32_t words[8];
  {
    PixelBuffer adopted =
        PixelBuffer::Adopt(words, sizeof words, 2, 4, 2, [](void* block, size_t bytes) {
          EXPECT_EQ(block, words);
          EXPECT_EQ(bytes, sizeof words);
          ++adoptedFrees;
        });
    EXPECT_EQ(adopted.Row(3), words + 6);
    PixelBuffer moved = std::move(adopted);
  }
  EXPECT_EQ(adoptedFrees, 1);
}

}  // namespace
}  // namespace platform::codec
