#include "platform/codec/WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using platform::codec::ProcessorsAvailable;
using platform::codec::RunInBands;
using platform::codec::WorkerThreads;

// Every row in exactly one band, the bands of at least the least rows but the last.
TEST(WorkerThreadsTest, BandsCoverEveryRowOnce) {
  for (const int rows : {1, 7, 31, 1000, 4321}) {
    SCOPED_TRACE(rows);
    const auto seen = std::make_unique<std::atomic<int>[]>(static_cast<size_t>(rows));
    std::atomic<bool> shortBand(false);
    EXPECT_TRUE(RunInBands(rows, 8, [&](int first, int end) {
      if (end - first < 8 && end != rows) shortBand = true;
      for (int y = first; y < end; ++y) seen[static_cast<size_t>(y)].fetch_add(1);
      return true;
    }));
    EXPECT_FALSE(shortBand);
    for (int y = 0; y < rows; ++y) ASSERT_EQ(seen[static_cast<size_t>(y)].load(), 1) << y;
  }
}

TEST(WorkerThreadsTest, ABandThatFailsFailsTheWhole) {
  std::atomic<int> bands(0);
  EXPECT_FALSE(RunInBands(4000, 1, [&](int first, int) {
    ++bands;
    return first != 0;
  }));
  EXPECT_GT(bands.load(), 0);
}

// Decodes at once share the processors: what one holds the others do not get.
TEST(WorkerThreadsTest, TheShareNeverGivesMoreThanTheProcessors) {
  const int processors = ProcessorsAvailable();
  ASSERT_GE(processors, 1);
  {
    const WorkerThreads all(processors + 100);
    EXPECT_EQ(all.Count(), processors);
    const WorkerThreads none(4);
    EXPECT_EQ(none.Count(), 0);
  }
  const WorkerThreads again(1);
  EXPECT_EQ(again.Count(), 1);
  const WorkerThreads negative(-3);
  EXPECT_EQ(negative.Count(), 0);
}

}  // namespace
