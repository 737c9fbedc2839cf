#include "platform/PictureDecoder.h"
#include "platform/qt/Backend.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "platform/Bitmap.h"

namespace platform {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures";

std::string ReadFixture(const std::string& name) {
  QFile file(QString::fromStdString((kFixtures / name).string()));
  if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "missing fixture " << name;
  return file.readAll().toStdString();
}

constexpr uint32_t kGrey = 0x808080;

Bitmap Grey(int width, int height) {
  Bitmap bitmap(width, height);
  bitmap.FillRect({0, 0, width, height}, kGrey);
  return bitmap;
}

// Colours are 0x00BBGGRR; a blend may round either way by one step.
void ExpectColorNear(uint32_t actual, uint32_t expected) {
  for (int shift : {0, 8, 16}) {
    const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
    EXPECT_LE(std::abs(a - e), 2) << std::hex << "actual 0x" << actual << ", expected 0x"
                                  << expected;
  }
}

TEST(DecodedPictureTest, DrawsWithItsAlphaOverWhatTheBitmapHolds) {
  const auto picture = DecodedPicture::FromBytes(ReadFixture("transparent.png"));
  ASSERT_EQ(picture->Width(), 400);
  ASSERT_EQ(picture->Height(), 300);

  // Larger than the picture: it must be drawn at its own size, not stretched.
  Bitmap target = Grey(420, 320);
  ASSERT_TRUE(picture->DrawOver(target));
  EXPECT_EQ(target.Pixel(10, 10), kGrey);      // transparent background
  EXPECT_EQ(target.Pixel(410, 310), kGrey);    // outside the picture
  EXPECT_EQ(target.Pixel(50, 50), 0x0000FFu);  // opaque red square
  EXPECT_EQ(target.Pixel(149, 149), 0x0000FFu);
  EXPECT_EQ(target.Pixel(152, 100), kGrey);
  // Half-transparent blue over grey: half of each.
  ExpectColorNear(target.Pixel(300, 200), 0xBF4040);

  // Drawn once, its pixels are let go; what it answers stays.
  Bitmap again = Grey(420, 320);
  EXPECT_FALSE(picture->DrawOver(again));
  EXPECT_EQ(picture->Width(), 400);
  EXPECT_EQ(picture->FrameCount(), 1u);
}

// Over a plain colour of its own size the picture is blended in its own pixels: the
// result must be what drawing it over the filled bitmap gives.
TEST(DecodedPictureTest, OverAPlainColourOfItsSizeBlendsAsOverAnyBitmap) {
  const auto once = DecodedPicture::FromBytes(ReadFixture("transparent.png"));
  Bitmap plain(400, 300);
  plain.FillRect({0, 0, 400, 300}, kGrey);
  ASSERT_TRUE(once->DrawOver(plain));
  const auto again = DecodedPicture::FromBytes(ReadFixture("transparent.png"));
  Bitmap made = Grey(400, 300);
  platform::qt::ImageOf(made);         // real pixels: the ordinary way
  made.FillRect({0, 0, 1, 1}, kGrey);  // and no longer one plain fill
  platform::qt::ImageOf(made);
  ASSERT_TRUE(again->DrawOver(made));
  for (const auto& [x, y] : {std::pair{10, 10}, {50, 50}, {300, 200}, {399, 299}, {152, 100}})
    EXPECT_EQ(plain.Pixel(x, y), made.Pixel(x, y)) << x << "," << y;
  EXPECT_EQ(platform::qt::ImageOf(plain).format(), QImage::Format_RGB32);
}

TEST(DecodedPictureTest, AnOpaquePictureOfTheTargetsSizeHandsItsPixelsOver) {
  QImage opaque(64, 32, QImage::Format_RGB32);
  opaque.fill(QColor(10, 20, 30));
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(opaque.save(&buf, "PNG"));
  const auto picture = DecodedPicture::FromBytes(png.toStdString());
  Bitmap target = Grey(64, 32);
  ASSERT_TRUE(picture->DrawOver(target));
  EXPECT_EQ(target.Pixel(5, 5), 0x1E140Au);
  EXPECT_EQ(target.Width(), 64);
  EXPECT_EQ(platform::qt::ImageOf(target).format(), QImage::Format_RGB32);
}

struct FramesCase {
  const char* file;
  const char* format;  // the reader plug-in it needs
  uint32_t frames;
  int width, height;
  uint32_t firstPixel;  // (1, 1) of the first frame drawn over grey
};

void PrintTo(const FramesCase& c, std::ostream* os) {
  *os << c.file;
}

class DecodedPictureFrames : public ::testing::TestWithParam<FramesCase> {};

TEST_P(DecodedPictureFrames, CountsFramesAndDrawsTheFirst) {
  const FramesCase& c = GetParam();
  if (!QImageReader::supportedImageFormats().contains(c.format))
    GTEST_SKIP() << "no " << c.format << " reader";
  const auto picture = DecodedPicture::FromBytes(ReadFixture(c.file));
  EXPECT_EQ(picture->FrameDimensionsCount(), 1);
  EXPECT_EQ(picture->FrameCount(), c.frames);
  EXPECT_EQ(picture->Width(), c.width);
  EXPECT_EQ(picture->Height(), c.height);
  Bitmap target = Grey(40, 40);
  ASSERT_TRUE(picture->DrawOver(target));
  EXPECT_EQ(target.Pixel(1, 1), c.firstPixel);
}

INSTANTIATE_TEST_SUITE_P(Files, DecodedPictureFrames,
                         ::testing::Values(FramesCase{"transparent.png", "png", 1, 400, 300, kGrey},
                                           FramesCase{"anim.gif", "gif", 3, 16, 16, 0x0000FF},
                                           FramesCase{"pages.tiff", "tiff", 2, 20, 10, 0x0000FF}),
                         [](const auto& info) { return std::string(info.param.format); });

TEST(DecodedPictureTest, WhatDoesNotDecodeAnswersNothing) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"html page", ReadFixture("page.html")},
      {"truncated png", ReadFixture("truncated.png")},
      {"png signature only", ReadFixture("transparent.png").substr(0, 8)},
      {"noise", std::string(512, '\x5A')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto picture = DecodedPicture::FromBytes(c.bytes);
    EXPECT_EQ(picture->FrameDimensionsCount(), 0);
    EXPECT_EQ(picture->FrameCount(), 0u);
    EXPECT_EQ(picture->Width(), 0);
    EXPECT_EQ(picture->Height(), 0);
    Bitmap target = Grey(8, 8);
    EXPECT_FALSE(picture->DrawOver(target));
    EXPECT_EQ(target.Pixel(3, 3), kGrey);
  }
}

TEST(DecodedPictureTest, DrawingOnAnEmptyBitmapFails) {
  const auto picture = DecodedPicture::FromBytes(ReadFixture("transparent.png"));
  Bitmap empty;
  EXPECT_FALSE(picture->DrawOver(empty));
  EXPECT_EQ(picture->Width(), 400);
}

// Restores the default limit however the test ends.
struct AllocationLimit {
  explicit AllocationLimit(int mb) { DecodedPicture::SetAllocationLimitMB(mb); }
  ~AllocationLimit() { DecodedPicture::SetAllocationLimitMB(1024); }
};

TEST(DecodedPictureTest, APictureOverTheAllocationLimitFails) {
  // 2000 x 2000 at 4 bytes a pixel is about 15 MB decoded, a few kB encoded.
  QImage large(2000, 2000, QImage::Format_ARGB32);
  large.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(large.save(&buffer, "PNG"));
  const std::string bytes = png.toStdString();

  {
    AllocationLimit limit(1);
    const auto refused = DecodedPicture::FromBytes(bytes);
    EXPECT_EQ(refused->FrameCount(), 0u);
    EXPECT_EQ(refused->Width(), 0);
    Bitmap target = Grey(4, 4);
    EXPECT_FALSE(refused->DrawOver(target));
  }
  const auto decoded = DecodedPicture::FromBytes(bytes);
  EXPECT_EQ(decoded->FrameCount(), 1u);
  EXPECT_EQ(decoded->Width(), 2000);
  EXPECT_EQ(decoded->Height(), 2000);
}

}  // namespace
}  // namespace platform
