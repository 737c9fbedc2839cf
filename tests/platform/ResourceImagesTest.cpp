#include "platform/qt/ResourceImages.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Resources.h"
#include "runtime/Share.h"

namespace platform {
namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, std::size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const unsigned char* p) {
  return uint16_t(p[0] | p[1] << 8);
}
uint32_t Get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A BITMAPINFOHEADER followed by `payload`.
Bytes Dib(int32_t width, int32_t height, uint16_t bits, const Bytes& payload) {
  Bytes b(40, 0);
  Put32(b, 0, 40);
  Put32(b, 4, uint32_t(width));
  Put32(b, 8, uint32_t(height));
  Put16(b, 12, 1);
  Put16(b, 14, bits);
  Put32(b, 20, uint32_t(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

QImage Decode(const Bytes& b) {
  return DecodeDib(b.data(), b.size());
}

const res::Entry& Resource(uint16_t type, std::string_view name) {
  const res::Entry* e = res::Find(type, name);
  if (e == nullptr) ADD_FAILURE() << "resource " << name << " missing";
  static const res::Entry kNone{0, "", nullptr, 0};
  return e != nullptr ? *e : kNone;
}

// ---------------------------------------------------------------- the start picture

TEST(ResourceImages, StartPictureHeaderIsAPlainBottomUpDib) {
  const res::Entry& e = Resource(res::Bitmap, "BITMAP0");
  ASSERT_EQ(e.Size, 357040u);
  const unsigned char* p = e.Data;
  EXPECT_EQ(Get32(p + 0), 40u);       // biSize
  EXPECT_EQ(Get32(p + 4), 255u);      // width
  EXPECT_EQ(Get32(p + 8), 350u);      // height, positive: bottom-up
  EXPECT_EQ(Get16(p + 12), 1u);       // planes
  EXPECT_EQ(Get16(p + 14), 32u);      // bits per pixel
  EXPECT_EQ(Get32(p + 16), 0u);       // BI_RGB
  EXPECT_EQ(Get32(p + 20), 357000u);  // image size
  for (std::size_t at = 24; at < 40; at += 4) EXPECT_EQ(Get32(p + at), 0u) << "at " << at;
  for (std::size_t at = 40 + 3; at < e.Size; at += 4)
    ASSERT_EQ(p[at], 0) << "fourth byte of pixel " << (at - 40) / 4;
}

TEST(ResourceImages, StartPictureIsAFigureOnWhite) {
  const QImage image = LoadBitmapResource("BITMAP0");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  ASSERT_EQ(image.size(), QSize(255, 350));
  const QRgb white = qRgb(255, 255, 255);
  EXPECT_EQ(image.pixel(0, 0), white);
  EXPECT_EQ(image.pixel(254, 0), white);
  EXPECT_EQ(image.pixel(0, 349), white);
  EXPECT_EQ(image.pixel(254, 349), white);
  int whites = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) whites += image.pixel(x, y) == white;
  const double share = double(whites) / (255 * 350);
  EXPECT_GE(share, 0.65);
  EXPECT_LE(share, 0.75);
  EXPECT_NE(image.pixel(127, 175), white) << "the figure stands in the middle";
}

// ---------------------------------------------------------------- the icon

TEST(ResourceImages, IconGroupListsThreeImagesWithTheirSizes) {
  const QIcon icon = LoadIconResource("ZELV");
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (int n : {16, 32, 48}) EXPECT_TRUE(sizes.contains(QSize(n, n))) << n;
  EXPECT_TRUE(LoadIconResource("NOSUCHICON").isNull());

  // The directory's byte counts must match the images it names.
  const res::Entry& group = Resource(res::GroupIcon, "ZELV");
  ASSERT_EQ(group.Size, 48u);
  for (int i = 0; i < 3; ++i) {
    const unsigned char* entry = group.Data + 6 + 14 * i;
    const std::string id = std::to_string(Get16(entry + 12));
    EXPECT_EQ(Get32(entry + 8), Resource(res::Icon, id).Size) << "image " << id;
  }
}

TEST(ResourceImages, IconImagesHaveRealAlphaAndAMatchingMask) {
  struct Case {
    const char* name;
    int side;
    std::size_t size;
  };
  for (const Case& c : {Case{"1", 48, 9640}, Case{"2", 32, 4264}, Case{"3", 16, 1128}}) {
    SCOPED_TRACE(c.name);
    const res::Entry& e = Resource(res::Icon, c.name);
    ASSERT_EQ(e.Size, c.size);
    const QImage image = DecodeIconImage(e.Data, e.Size);
    ASSERT_EQ(image.size(), QSize(c.side, c.side));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    const unsigned char* mask = e.Data + 40 + c.side * c.side * 4;
    const int maskStride = (c.side + 31) / 32 * 4;
    int clear = 0, solid = 0, soft = 0;
    for (int y = 0; y < c.side; ++y) {
      for (int x = 0; x < c.side; ++x) {
        const int alpha = qAlpha(image.pixel(x, y));
        clear += alpha == 0;
        solid += alpha == 255;
        soft += alpha > 0 && alpha < 255;
        const bool masked = mask[(c.side - 1 - y) * maskStride + x / 8] & (0x80 >> (x % 8));
        ASSERT_EQ(masked, alpha == 0) << "at " << x << ", " << y;
      }
    }
    EXPECT_GT(clear, 0);
    EXPECT_GT(solid, 0);
    EXPECT_GT(soft, 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "corners show the desktop";
    EXPECT_EQ(qAlpha(image.pixel(c.side / 2, c.side / 2)), 255);
  }
}

// ---------------------------------------------------------------- the address list

TEST(ResourceImages, AddressListHasEightLinesAndAnEmptyOne) {
  const res::Entry& e = Resource(res::Text, "STR1");
  ASSERT_EQ(e.Size, 433u);
  EXPECT_EQ(e.Data[432], 0);

  const std::string_view text = LoadTextResource("Str1");
  ASSERT_EQ(text.size(), 432u);
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string_view::npos) << "every line ends with CR LF";
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 9u);
  const std::size_t lengths[] = {67, 52, 59, 59, 46, 45, 43, 43, 0};
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(lines[i].size(), lengths[i]) << "line " << i;
    if (i < 8) {
      EXPECT_EQ(lines[i].substr(0, 32), "https://pngimg.com/file/uploads/") << i;
    }
  }
  EXPECT_EQ(lines[0], "https://pngimg.com/file/uploads/kruzhki-s-pivom-v-rukah-900x377.png");
  EXPECT_EQ(lines[7], "https://pngimg.com/file/uploads/128_9_2.png");
}

// ---------------------------------------------------------------- decoding

TEST(ResourceDib, BottomUpRowsWithPaddingLandTheRightWayUp) {
  // 3 x 2 at 24 bits: rows of 9 bytes padded to 12; the first stored row is the bottom.
  const Bytes pixels = {
      1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,  // bottom row
      10, 20, 30, 40, 50, 60, 70, 80, 90, 0xEE, 0xEE, 0xEE,  // top row
  };
  const QImage image = Decode(Dib(3, 2, 24, pixels));
  ASSERT_EQ(image.size(), QSize(3, 2));
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(0, 0), qRgb(30, 20, 10));
  EXPECT_EQ(image.pixel(2, 0), qRgb(90, 80, 70));
  EXPECT_EQ(image.pixel(0, 1), qRgb(3, 2, 1));
  EXPECT_EQ(image.pixel(2, 1), qRgb(9, 8, 7));
}

TEST(ResourceDib, TopDownRowsAndAnIgnoredFourthByte) {
  const Bytes pixels = {
      1, 2, 3, 0x00, 4,  5,  6,  0x7F,  // top row
      7, 8, 9, 0xFF, 10, 11, 12, 0x01,
  };
  const QImage image = Decode(Dib(2, -2, 32, pixels));
  ASSERT_EQ(image.size(), QSize(2, 2));
  EXPECT_EQ(image.pixel(0, 0), qRgb(3, 2, 1));
  EXPECT_EQ(image.pixel(1, 0), qRgb(6, 5, 4));
  EXPECT_EQ(image.pixel(1, 1), qRgb(12, 11, 10));
}

TEST(ResourceDib, ColourTableOfATrueColourPictureIsSkipped) {
  Bytes payload = {0xAA, 0xAA, 0xAA, 0xAA, 9, 8, 7, 0};  // one table entry, one pixel
  Bytes b = Dib(1, 1, 32, payload);
  Put32(b, 32, 1);  // colours used
  const QImage image = Decode(b);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(0, 0), qRgb(7, 8, 9));
}

TEST(ResourceDib, MalformedInputGivesANullImage) {
  const Bytes good = Dib(2, 2, 32, Bytes(16, 0x80));
  ASSERT_FALSE(Decode(good).isNull());
  struct Case {
    const char* what;
    std::size_t at;  // a 32-bit field to change, or 0 for none
    uint32_t value;
    std::size_t cut;  // bytes taken off the end
  };
  const Case cases[] = {
      {"pixels truncated", 0, 0, 1},
      {"header truncated", 0, 0, 16 + 1},
      {"zero width", 4, 0, 0},
      {"negative width", 4, uint32_t(-2), 0},
      {"zero height", 8, 0, 0},
      {"huge height", 8, 16385, 0},
      {"huge top-down height", 8, 0x80000000u, 0},
      {"huge width", 4, 0x7FFFFFFF, 0},
      {"8 bits per pixel", 12, 1 | 8u << 16, 0},
      {"16 bits per pixel", 12, 1 | 16u << 16, 0},
      {"no planes", 12, 0 | 32u << 16, 0},
      {"run-length compressed", 16, 1, 0},
      {"bit fields", 16, 3, 0},
      {"header larger than the data", 0, 0xFFFFFFFF, 0},
      {"header size too small", 0, 12, 0},
      {"colour table past the end", 32, 0x40000000, 0},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    if (c.at != 0 || c.value != 0) Put32(b, c.at, c.value);
    // An exact-size copy, so reading one byte too far is caught by the sanitizer.
    const Bytes cut(b.begin(), b.end() - std::ptrdiff_t(c.cut));
    EXPECT_TRUE(Decode(cut).isNull()) << c.what;
  }
  EXPECT_TRUE(DecodeDib(nullptr, 0).isNull());
}

TEST(ResourceIconImage, MalformedInputGivesANullImage) {
  // 2 x 2: 16 colour bytes, then 2 mask rows of 4 bytes.
  const Bytes good = Dib(2, 4, 32, Bytes(16 + 8, 0xFF));
  ASSERT_FALSE(DecodeIconImage(good.data(), good.size()).isNull());
  struct Case {
    const char* what;
    std::size_t at;
    uint32_t value;
    std::size_t cut;
  };
  const Case cases[] = {
      {"mask truncated", 0, 0, 1},
      {"odd height", 8, 3, 0},
      {"top-down height", 8, uint32_t(-4), 0},
      {"24 bits per pixel", 12, 1 | 24u << 16, 0},
      {"zero width", 4, 0, 0},
      {"huge height", 8, 2 * 16385, 0},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    if (c.at != 0 || c.value != 0) Put32(b, c.at, c.value);
    const Bytes cut(b.begin(), b.end() - std::ptrdiff_t(c.cut));
    EXPECT_TRUE(DecodeIconImage(cut.data(), cut.size()).isNull()) << c.what;
  }
}

TEST(ResourceIconImage, WithoutAlphaTheMaskDecides) {
  // Colour bytes all with a zero fourth byte; the mask clears the top-left pixel only.
  // Stored bottom-up, so the top row is the second mask row.
  Bytes payload = {1,    2, 3, 0, 4,    5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0,  // colour
                   0x00, 0, 0, 0, 0x80, 0, 0, 0};                            // mask
  const Bytes b = Dib(2, 4, 32, payload);
  const QImage image = DecodeIconImage(b.data(), b.size());
  ASSERT_EQ(image.size(), QSize(2, 2));
  EXPECT_EQ(image.pixel(0, 0), qRgba(9, 8, 7, 0));
  EXPECT_EQ(image.pixel(1, 0), qRgba(12, 11, 10, 255));
  EXPECT_EQ(image.pixel(0, 1), qRgba(3, 2, 1, 255));
}

}  // namespace
}  // namespace platform
