// The spare block: which requests the one kept block serves, what takes its place, and
// that a large picture written where the last one stood faults no page in.
#include "platform/codec/SpareBlock.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/codec/PixelBuffer.h"

namespace platform::codec {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

void* HeapBlock(size_t bytes) {
  void* block = std::aligned_alloc(SpareBlock::kAlign, bytes);
  EXPECT_NE(block, nullptr);
  return block;
}

TEST(SpareBlockTest, TakesTheKeptBlockForARequestItHoldsAndNotTwiceOver) {
  // As a share of what the block holds (the heap may have given more than was asked).
  struct Case {
    size_t numerator, denominator;
    ptrdiff_t more;
    bool taken;
  } const cases[] = {
      {1, 1, 0, true},    // all of it
      {1, 1, 1, false},   // more than it holds
      {1, 2, 0, true},    // half of it
      {1, 2, -1, false},  // it would be more than twice the picture
  };
  for (const Case& c : cases) {
    SpareBlock spare;
    void* block = HeapBlock(16 * kMiB);
    spare.Give(block, 16 * kMiB);
    const size_t kept = spare.KeptBytes();
    ASSERT_GE(kept, 16 * kMiB);
    const size_t request = kept * c.numerator / c.denominator + c.more;
    void* taken = spare.Take(request);
    EXPECT_EQ(taken, c.taken ? block : nullptr) << request << " of " << kept;
    EXPECT_EQ(spare.KeptBytes(), c.taken ? 0 : kept) << "a block not taken stays";
    std::free(taken);
  }
}

TEST(SpareBlockTest, KeepsTheLastLargeBlockGivenAndNoSmallOne) {
  SpareBlock spare;
  void* first = HeapBlock(10 * kMiB);
  void* second = HeapBlock(12 * kMiB);
  spare.Give(first, 10 * kMiB);
  spare.Give(second, 12 * kMiB);              // the first goes back to the heap
  spare.Give(HeapBlock(4 * kMiB), 4 * kMiB);  // too small to keep: the heap's at once
  EXPECT_GE(spare.KeptBytes(), 12 * kMiB);
  EXPECT_EQ(spare.Take(10 * kMiB), second);
  EXPECT_EQ(spare.Take(10 * kMiB), nullptr) << "one block at a time";
  std::free(second);

  spare.Give(HeapBlock(10 * kMiB), 10 * kMiB);
  spare.Release();
  EXPECT_EQ(spare.KeptBytes(), 0u);
  EXPECT_EQ(spare.Take(10 * kMiB), nullptr);
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Stepping from one large picture to the next of its size: the next one's pixels are
// written where the last one's stood, whose pages are in already, so writing them
// faults nothing in (a fresh block faults each of its pages, 2 MiB or 4 KiB, once).
TEST(SpareBlockTest, ALargePictureIsWrittenWhereTheLastOneStoodWithoutFaults) {
  SpareBlock::Pictures().Release();
  {
    PixelBuffer last = PixelBuffer::Allocate(5120, 2880);
    ASSERT_FALSE(last.Empty());
    std::memset(last.Data(), 0x11, last.ByteSize());
  }
  EXPECT_GE(SpareBlock::Pictures().KeptBytes(), size_t{5120} * 2880 * 4);
  PixelBuffer next = PixelBuffer::Allocate(5120, 2880);
  ASSERT_FALSE(next.Empty());
  const long before = MinorFaults();
  std::memset(next.Data(), 0x22, next.ByteSize());
  // A fresh block of 56 MiB faults in at least 28 huge pages, or 14400 small ones.
  EXPECT_LT(MinorFaults() - before, 8);
  EXPECT_EQ(SpareBlock::Pictures().KeptBytes(), 0u) << "the block is the picture's now";
}

}  // namespace
}  // namespace platform::codec
