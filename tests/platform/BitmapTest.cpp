#include "platform/Bitmap.h"
#include "platform/qt/Backend.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

// A small picture whose every pixel differs, opaque as loaded pictures are.
QImage Gradient(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * y) % 256));
  return img;
}

// What drawing `source` stretched into `into` on a black w x h canvas gives.
QImage Painted(const QImage& source, const QRect& into, int w, int h) {
  QImage out(w, h, QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(into, source);
  return out;
}

uint32_t AsColor(QRgb p) {
  return static_cast<uint32_t>(qRed(p)) | static_cast<uint32_t>(qGreen(p)) << 8 |
         static_cast<uint32_t>(qBlue(p)) << 16;
}

void ExpectLike(const Bitmap& b, const QImage& expected) {
  ASSERT_EQ(b.Width(), expected.width());
  ASSERT_EQ(b.Height(), expected.height());
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      ASSERT_EQ(b.Pixel(x, y), AsColor(expected.pixel(x, y))) << x << "," << y;
}

// A stretch over the whole canvas keeps only the source and the rectangle, sharing
// the source's pixels; the first look at a pixel makes them as drawing would have.
TEST(Bitmap, StretchOverTheWholeCanvasWaitsForTheFirstLook) {
  const QImage pixels = Gradient(37, 23);
  const Bitmap source = qt::BitmapOf(pixels);
  struct Case {
    int w, h;
    QRect into;
  };
  for (const Case& c : {Case{111, 69, {0, 0, 111, 69}}, Case{18, 11, {0, 0, 19, 12}},
                        Case{40, 30, {-5, -3, 60, 40}}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    Bitmap view(c.w, c.h);
    view.FillRect({0, 0, 5, 5}, kRed);  // hidden by the stretch
    view.StretchDraw({c.into.x(), c.into.y(), c.into.width(), c.into.height()}, source);
    QImage from;
    QRect into;
    ASSERT_TRUE(Bitmap::Backend::Stretched(view, &from, &into));
    EXPECT_EQ(from.cacheKey(), pixels.cacheKey());
    EXPECT_EQ(into, c.into);
    EXPECT_EQ(view.CacheKey(), 0);
    ExpectLike(view, Painted(pixels, c.into, c.w, c.h));
    EXPECT_FALSE(Bitmap::Backend::Stretched(view, &from, &into));  // made now
    EXPECT_NE(view.CacheKey(), 0);
  }
}

// Size changes and fills after a stretch apply to the stretched picture, never to
// the source it shares.
TEST(Bitmap, WorkAfterAStretchLeavesTheSource) {
  const QImage pixels = Gradient(30, 20);
  const Bitmap source = qt::BitmapOf(pixels);
  Bitmap view(60, 40);
  view.StretchDraw({0, 0, 60, 40}, source);
  view.FillRect({10, 10, 5, 5}, kBlue);
  view.SetSize(50, 45);  // cut on the right, black rows below
  QImage from;
  QRect into;
  EXPECT_FALSE(Bitmap::Backend::Stretched(view, &from, &into));  // no longer a whole stretch
  QImage expected = Painted(pixels, {0, 0, 60, 40}, 60, 40).copy(0, 0, 50, 45);
  {
    QPainter p(&expected);
    p.fillRect(0, 40, 50, 5, Qt::black);
    p.fillRect(10, 10, 5, 5, Qt::blue);
  }
  ExpectLike(view, expected);
  ExpectLike(source, Gradient(30, 20));
  // A fill over everything forgets the stretch.
  Bitmap other(60, 40);
  other.StretchDraw({0, 0, 60, 40}, source);
  other.FillRect({0, 0, 60, 40}, kGreen);
  uint32_t c = 0;
  EXPECT_TRUE(other.UniformColor(&c));
  EXPECT_EQ(c, kGreen);
}

// At its own size the stretch is the source; a stretch that leaves part of the
// canvas uncovered is drawn at once.
TEST(Bitmap, StretchesThatNeedNoWaiting) {
  const Bitmap source = qt::BitmapOf(Gradient(37, 23));
  Bitmap same(37, 23);
  same.StretchDraw({0, 0, 37, 23}, source);
  EXPECT_EQ(same.CacheKey(), source.CacheKey());
  Bitmap part(50, 50);
  part.FillRect({0, 0, 50, 50}, kRed);
  part.StretchDraw({5, 5, 40, 40}, source);
  QImage from;
  QRect into;
  EXPECT_FALSE(Bitmap::Backend::Stretched(part, &from, &into));
  EXPECT_EQ(part.Pixel(2, 2), kRed);
  QImage expected(50, 50, QImage::Format_RGB32);
  expected.fill(Qt::red);
  {
    QPainter p(&expected);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(5, 5, 40, 40), Gradient(37, 23));
  }
  ExpectLike(part, expected);
}

}  // namespace
}  // namespace platform
