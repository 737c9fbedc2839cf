#include "platform/Bitmap.h"
#include "platform/qt/Backend.h"

#include <gtest/gtest.h>

#include <QImage>

namespace platform {
namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

// Every pixel read both before and after the pixels are made: deferred work must
// give the same picture as done at once.
void ExpectPixels(const Bitmap& b, const std::vector<std::tuple<int, int, uint32_t>>& expected) {
  for (const auto& [x, y, c] : expected) EXPECT_EQ(b.Pixel(x, y), c) << x << "," << y;
  const QImage& made = platform::qt::ImageOf(b);
  for (const auto& [x, y, c] : expected)
    EXPECT_EQ(QColor::fromRgb(made.pixel(x, y)).rgb() & 0xFFFFFF,
              ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF))
        << "made " << x << "," << y;
}

TEST(Bitmap, ResizeKeepsWhatFitsAndAddsBlack) {
  Bitmap b(4, 3);
  b.FillRect({0, 0, 4, 3}, kRed);
  b.SetSize(6, 5);
  ExpectPixels(b, {{3, 2, kRed}, {4, 2, 0}, {0, 4, 0}, {5, 4, 0}});
  b.SetSize(2, 2);
  b.SetSize(3, 3);
  ExpectPixels(b, {{1, 1, kRed}, {2, 2, 0}, {2, 0, 0}});
}

TEST(Bitmap, FillsOnACopyLeaveTheOriginal) {
  Bitmap original(10, 10);
  original.FillRect({0, 0, 10, 10}, kBlue);
  platform::qt::ImageOf(original);  // real pixels, now shared by the copy below
  Bitmap copy = original;
  copy.FillRect({2, 2, 3, 3}, kGreen);
  copy.FillRect({3, 3, 10, 10}, kRed);  // cut to the picture
  ExpectPixels(copy, {{2, 2, kGreen}, {3, 3, kRed}, {9, 9, kRed}, {0, 0, kBlue}, {2, 4, kGreen}});
  ExpectPixels(original, {{2, 2, kBlue}, {9, 9, kBlue}});
  uint32_t c = 0;
  EXPECT_FALSE(copy.UniformColor(&c));
  copy.FillRect({0, 0, 10, 10}, kGreen);
  EXPECT_TRUE(copy.UniformColor(&c));
  EXPECT_EQ(c, kGreen);
}

TEST(Bitmap, DrawingRealizesTheDeferredWork) {
  Bitmap tile(2, 2);
  tile.FillRect({0, 0, 2, 2}, kRed);
  Bitmap b(5, 5);
  b.FillRect({0, 0, 5, 5}, kBlue);
  b.SetSize(6, 5);  // a black column on the right
  b.Draw(1, 1, tile);
  ExpectPixels(b, {{0, 0, kBlue}, {1, 1, kRed}, {2, 2, kRed}, {3, 3, kBlue}, {5, 0, 0}});
  EXPECT_NE(b.CacheKey(), 0);
}

}  // namespace
}  // namespace platform
