// EXIF orientation: reading the tag and turning pixels, alone and inside the PNG decoder.
#include <gtest/gtest.h>

#include "PngTestCases.h"
#include "PngWriter.h"
#include "platform/codec/Orientation.h"

namespace {

using namespace codec_test;
using platform::codec::PixelBuffer;

// Where stored pixel (x, y) of a w x h picture is shown, worked out per orientation.
std::pair<int, int> Shown(int o, int x, int y, int w, int h) {
  switch (o) {
    case 2:
      return {w - 1 - x, y};
    case 3:
      return {w - 1 - x, h - 1 - y};
    case 4:
      return {x, h - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {h - 1 - y, x};
    case 7:
      return {h - 1 - y, w - 1 - x};
    case 8:
      return {y, w - 1 - x};
    default:
      return {x, y};
  }
}

// True when `shown` is `stored` turned as `o` says.
bool IsTurned(const PixelBuffer& stored, const PixelBuffer& shown, int o) {
  const int w = stored.Width(), h = stored.Height();
  const bool swap = o >= 5;
  if (shown.Width() != (swap ? h : w) || shown.Height() != (swap ? w : h)) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto [sx, sy] = Shown(o, x, y, w, h);
      if (shown.Row(sy)[sx] != stored.Row(y)[x]) return false;
    }
  return true;
}

TEST(Orientation, ReadsTheTagInBothByteOrders) {
  for (const bool little : {true, false})
    for (int o = 1; o <= 8; ++o) {
      const std::vector<uint8_t> exif = ExifWithOrientation(o, little);
      EXPECT_EQ(platform::codec::ExifOrientation(exif), o);
      std::vector<uint8_t> prefixed = {'E', 'x', 'i', 'f', 0, 0};
      prefixed.insert(prefixed.end(), exif.begin(), exif.end());
      EXPECT_EQ(platform::codec::ExifOrientation(prefixed), o);
    }
}

TEST(Orientation, UnreadableBlocksMeanAsStored) {
  std::vector<uint8_t> exif = ExifWithOrientation(6, true);
  EXPECT_EQ(platform::codec::ExifOrientation(std::span(exif).first(exif.size() - 8)), 1);
  std::vector<uint8_t> value9 = exif;
  value9[8 + 2 + 12 + 8] = 9;
  EXPECT_EQ(platform::codec::ExifOrientation(value9), 1);
  std::vector<uint8_t> farDirectory = exif;
  farDirectory[4] = 0xF0;  // the directory past the end
  EXPECT_EQ(platform::codec::ExifOrientation(farDirectory), 1);
  std::vector<uint8_t> notTiff = exif;
  notTiff[2] = 43;
  EXPECT_EQ(platform::codec::ExifOrientation(notTiff), 1);
  EXPECT_EQ(platform::codec::ExifOrientation({}), 1);
}

TEST(Orientation, OrientTurnsEveryPixel) {
  PixelBuffer stored = PixelBuffer::Allocate(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) stored.Row(y)[x] = static_cast<uint32_t>(y * 10 + x);
  for (int o = 1; o <= 8; ++o) {
    PixelBuffer copy = PixelBuffer::Allocate(5, 3);
    for (int y = 0; y < 3; ++y) std::copy(stored.Row(y), stored.Row(y) + 5, copy.Row(y));
    EXPECT_TRUE(IsTurned(stored, platform::codec::Orient(std::move(copy), o), o)) << o;
  }
}

// The decoder turns the picture whether the orientation comes before the image data
// (rows put where they are shown) or after it (turned at the end), plain or interlaced.
TEST(Orientation, PngPicturesComeOutAsShown) {
  for (const bool interlaced : {false, true}) {
    PngRecipe r;
    r.width = 13;
    r.height = 6;
    r.colourType = 6;
    r.interlaced = interlaced;
    FillRandom(r, 9);
    const auto stored = DecodeWhole(WritePng(r));
    ASSERT_TRUE(stored);
    for (int o = 1; o <= 8; ++o)
      for (const bool late : {false, true}) {
        SCOPED_TRACE(testing::Message() << "orientation " << o << (late ? " after" : " before")
                                        << " the image data" << (interlaced ? ", interlaced" : ""));
        PngRecipe t = r;
        std::vector<PngChunk> chunks;
        if (late) {
          chunks = Chunks(t);
          chunks.insert(chunks.end() - 1, {"eXIf", ExifWithOrientation(o, o % 2 == 0)});
        } else {
          t.exif = ExifWithOrientation(o, o % 2 == 0);
          chunks = Chunks(t);
        }
        const std::vector<uint8_t> png = Assemble(chunks);
        const auto shown = DecodeWhole(png);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(IsTurned(stored->pixels, shown->pixels, o));
        EXPECT_EQ(DecodersAgree(png, {}, false), "");
      }
  }
}

}  // namespace
