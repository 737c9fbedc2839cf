// Every vector unfilter kernel this processor runs against the plain loops, over
// random rows of every filter type, pixel size and width.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/codec/png/Unfilter.h"

namespace {

using namespace platform::codec::png;

// A row as the decoder holds it: zero lead, the bytes, slack.
struct Row {
  explicit Row(size_t n) : bytes(kUnfilterLead + n + kUnfilterSlack, 0), n(n) {}
  uint8_t* Data() { return bytes.data() + kUnfilterLead; }
  std::vector<uint8_t> Bytes() const {
    return {bytes.begin() + kUnfilterLead, bytes.begin() + kUnfilterLead + n};
  }
  std::vector<uint8_t> bytes;
  size_t n;
};

TEST(Unfilter, VectorKernelsMatchThePlainLoops) {
  std::vector<VectorLevel> levels;
  for (VectorLevel l : {VectorLevel::kSse2, VectorLevel::kSsse3, VectorLevel::kAvx2})
    if (Supports(l)) levels.push_back(l);
#if defined(__x86_64__)
  ASSERT_FALSE(levels.empty()) << "every x86-64 runs SSE2";
#endif
  std::vector<uint32_t> widths;
  for (uint32_t w = 1; w <= 67; ++w) widths.push_back(w);
  widths.insert(widths.end(), {255, 1000, 6000});
  std::mt19937 rng(42);
  for (const VectorLevel level : levels)
    for (int bpp = 1; bpp <= 8; ++bpp) {
      const UnfilterKernels plain = KernelsFor(bpp, VectorLevel::kPlain);
      const UnfilterKernels vector = KernelsFor(bpp, level);
      for (const uint32_t w : widths)
        for (uint8_t filter = 1; filter <= 4; ++filter) {
          const size_t n = size_t{w} * bpp;
          Row prev(n), a(n), b(n);
          for (size_t i = 0; i < n; ++i) {
            prev.Data()[i] = static_cast<uint8_t>(rng());
            a.Data()[i] = b.Data()[i] = static_cast<uint8_t>(rng());
          }
          // Slack holds garbage, as it does in the decoder.
          for (size_t i = 0; i < kUnfilterSlack; ++i)
            prev.Data()[n + i] = a.Data()[n + i] = b.Data()[n + i] = static_cast<uint8_t>(rng());
          ASSERT_TRUE(UnfilterRow(filter, a.Data(), prev.Data(), n, plain));
          ASSERT_TRUE(UnfilterRow(filter, b.Data(), prev.Data(), n, vector));
          ASSERT_EQ(a.Bytes(), b.Bytes()) << VectorLevelName(level) << " bpp " << bpp << " width "
                                          << w << " filter " << int{filter};
        }
    }
}

TEST(Unfilter, FilterTypesPastFourDoNotExist) {
  Row row(4), prev(4);
  const UnfilterKernels k = KernelsFor(4, BestVectorLevel());
  for (int f = 0; f <= 4; ++f)
    EXPECT_TRUE(UnfilterRow(static_cast<uint8_t>(f), row.Data(), prev.Data(), 4, k));
  EXPECT_FALSE(UnfilterRow(5, row.Data(), prev.Data(), 4, k));
  EXPECT_FALSE(UnfilterRow(255, row.Data(), prev.Data(), 4, k));
}

}  // namespace
