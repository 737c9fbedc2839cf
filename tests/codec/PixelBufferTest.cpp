// A pixel buffer frees its block the way the block came, once, whatever moves it
// went through: the memory in use when it was allocated, or the function it was
// adopted with (the viewer's mapping of a decoder's pixels, which a second unmap or
// a free() would break).
#include "platform/codec/PixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Opaque pixels are passed over in runs: a pixel that is not opaque is composed wherever
// it stands in the row, before, inside or after a run, and only it.
TEST(PixelBufferTest, ComposeOverComposesEachPixelThatIsNotOpaqueWhereverItStands) {
  constexpr uint32_t kBackground = 0x2080F0;
  constexpr uint32_t kOpaque = 0xFF123456;
  // Premultiplied: half-covered dark red, and nothing.
  for (const uint32_t odd : {0x80400000u, 0x00000000u}) {
    uint32_t want = 0xFF000000u;
    for (const int shift : {16, 8, 0}) {
      const uint32_t c = odd >> shift & 0xFF, b = kBackground >> shift & 0xFF;
      const auto over = c + std::lround(b * (255.0 - (odd >> 24)) / 255.0);
      want |= static_cast<uint32_t>(std::min<long>(over, 255)) << shift;
    }
    for (size_t count : {1, 15, 16, 17, 33, 48}) {
      for (size_t at = 0; at < count; ++at) {
        std::vector<uint32_t> row(count, kOpaque);
        row[at] = odd;
        ComposeOver(row.data(), row.size(), kBackground);
        for (size_t i = 0; i < count; ++i)
          ASSERT_EQ(row[i], i == at ? want : kOpaque) << count << " " << at << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace platform::codec
