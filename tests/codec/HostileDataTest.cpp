// Every format unit fed cut-off and bit-flipped copies of real files: no crash (the
// sanitizer build), no hang, and either nothing or a picture of a sane size, with frames
// as sane where the unit plays them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "HangGuard.h"
#include "TestPictures.h"
#include "platform/codec/AvifFormat.h"
#include "platform/codec/HeifFormat.h"
#include "platform/codec/JpegFormat.h"
#include "platform/codec/JxlFormat.h"
#include "platform/codec/TgaFormat.h"
#include "platform/codec/qt/QtReaderFormat.h"

namespace codec_test {
namespace {

using platform::codec::DecodeOptions;
using platform::codec::FormatDecoder;

enum class Unit { kAvif, kHeif, kJxl, kQt, kJpeg, kTga };

struct Case {
  const char* name;
  Unit unit;
  const char* command;  // makes `file` from rgb.png, alpha.png, tall.png or square.png
  const char* file;
  int width = 37;  // of the picture; square.png's is 64
};

// Test names and failure messages show the case's name.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const FormatDecoder& UnitFor(Unit unit) {
  static const platform::codec::AvifFormat avif;
  static const platform::codec::HeifFormat heif;
  static const platform::codec::JxlFormat jxl;
  static const platform::codec::QtReaderFormat qt;
  static const platform::codec::JpegFormat jpeg;
  static const platform::codec::TgaFormat tga;
  return unit == Unit::kAvif   ? static_cast<const FormatDecoder&>(avif)
         : unit == Unit::kHeif ? static_cast<const FormatDecoder&>(heif)
         : unit == Unit::kJxl  ? static_cast<const FormatDecoder&>(jxl)
         : unit == Unit::kJpeg ? static_cast<const FormatDecoder&>(jpeg)
         : unit == Unit::kTga  ? static_cast<const FormatDecoder&>(tga)
                               : qt;
}

class HostileDataTest : public ::testing::TestWithParam<Case> {};

TEST_P(HostileDataTest, CutsAndBitFlipsGiveNothingOrASanePicture) {
  const Case& c = GetParam();
  WritePng(Pattern(37, 23, false), "rgb");
  WritePng(Pattern(37, 23, true), "alpha");
  WritePng(Pattern(23, 37, true), "tall");
  // Of whole coding blocks: heif-enc makes a grid of a picture of other sides.
  WritePng(Pattern(64, 64, false), "square");
  const Bytes original = Encode(c.command, c.file);
  ASSERT_FALSE(original.empty());
  const FormatDecoder& unit = UnitFor(c.unit);
  DecodeOptions options;
  options.maxPixelBytes = int64_t{64} << 20;  // a flipped header may ask for any size
  options.background = 0x808080;
  const auto whole = unit.Decode(original, options);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->pixels.Width(), c.width);

  HangGuard guard(std::chrono::seconds(10));
  int decoded = 0, refused = 0;
  // A first paint's reduced decode (where the unit makes one) of the same body: it
  // decodes only where the whole decode does, and is as sane.
  DecodeOptions reducing = options;
  reducing.shownWidth = reducing.shownHeight = 4;
  auto feed = [&](const Bytes& body, const std::string& label, bool cut) {
    guard.Arm(std::string(c.name) + " " + label);
    const auto picture = unit.Decode(body, options);
    const auto reduced = unit.Decode(body, reducing);
    guard.Disarm();
    if (cut) {
      ASSERT_EQ(reduced.has_value(), picture.has_value()) << label << " reduced";
    }
    if (reduced) {
      ASSERT_FALSE(reduced->pixels.Empty()) << label;
      if (reduced->Reduced()) {
        ASSERT_LE(reduced->pixels.Width(), reduced->wholeWidth) << label;
      }
      for (int y = 0; y < reduced->pixels.Height(); ++y)
        for (int x = 0; x < reduced->pixels.Width(); ++x)
          ASSERT_EQ(reduced->pixels.Row(y)[x] >> 24, 0xFFu) << label << " reduced";
    }
    if (!picture) {
      ++refused;
      return;
    }
    ++decoded;
    const auto& px = picture->pixels;
    ASSERT_FALSE(px.Empty()) << label;
    ASSERT_GT(px.Width(), 0) << label;
    ASSERT_GT(px.Height(), 0) << label;
    ASSERT_LE(int64_t{px.Width()} * px.Height() * 4, options.maxPixelBytes) << label;
    ASSERT_GE(picture->frames, 1u) << label;
    // Opaque over the background: every word must say so, whatever the data held.
    for (int y = 0; y < px.Height(); ++y)
      for (int x = 0; x < px.Width(); ++x)
        ASSERT_EQ(px.Row(y)[x] >> 24, 0xFFu) << label << " at " << x << "," << y;
    // An animation's frames, a loop and then some: each of the first's size, opaque
    // over the background and shown for more than 10 ms, until they end or break.
    if (picture->frames < 2) return;
    guard.Arm(std::string(c.name) + " " + label + " frames");
    const auto frames = unit.OpenFrames(std::string(body.begin(), body.end()), options);
    for (int n = 0; frames && n < 8; ++n) {
      auto frame = frames->Next();
      if (!frame) {
        if (frames->Broken()) break;
        frames->Rewind();
        continue;
      }
      ASSERT_EQ(frame->canvas.Width(), px.Width()) << label << " frame " << n;
      ASSERT_EQ(frame->canvas.Height(), px.Height()) << label << " frame " << n;
      ASSERT_GT(frame->delayMs, 10) << label << " frame " << n;
      for (int y = 0; y < frame->canvas.Height(); ++y)
        for (int x = 0; x < frame->canvas.Width(); ++x)
          ASSERT_EQ(frame->canvas.Row(y)[x] >> 24, 0xFFu) << label << " frame " << n;
    }
    guard.Disarm();
  };

  // Every cut within the first few hundred bytes, where the headers are, then coarser.
  const size_t size = original.size();
  for (size_t cut = 0; cut < size; cut += (cut < 400 ? 1 : std::max<size_t>(1, size / 64)))
    feed(Bytes(original.begin(), original.begin() + static_cast<long>(cut)),
         "cut at " + std::to_string(cut), true);

  // One to three bits flipped at a time, the same flips on every run.
  std::mt19937 random(20240607u);
  std::uniform_int_distribution<size_t> where(0, size - 1);
  std::uniform_int_distribution<int> bit(0, 7), count(1, 3);
  for (int round = 0; round < 300; ++round) {
    Bytes body = original;
    std::string label = "flip";
    for (int n = count(random); n > 0; --n) {
      const size_t at = where(random);
      const int b = bit(random);
      body[at] ^= static_cast<uint8_t>(1u << b);
      label += " " + std::to_string(at) + ":" + std::to_string(b);
    }
    feed(body, label, false);
  }
  // The cuts include the empty body and the flips leave most files readable.
  EXPECT_GT(refused, 0);
  EXPECT_GT(decoded, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileDataTest,
    ::testing::Values(
        Case{"avif", Unit::kAvif, "avifenc alpha.png h.avif", "h.avif"},
        Case{"avif_sequence", Unit::kAvif, "avifenc rgb.png alpha.png rgb.png s.avif", "s.avif"},
        Case{"avif_lossless_turned", Unit::kAvif, "avifenc -l --irot 1 --imir 0 tall.png t.avif",
             "t.avif"},
        Case{"avif_10bit_premultiplied_cropped", Unit::kAvif,
             "avifenc -d 10 -p --crop 0,2,37,19 alpha.png c.avif", "c.avif"},
        Case{"heic", Unit::kHeif, "heif-enc alpha.png -o h.heic", "h.heic"},
        Case{"heic_three_images", Unit::kHeif, "heif-enc rgb.png tall.png rgb.png -o m.heic",
             "m.heic"},
        Case{"heic_sequence", Unit::kHeif,
             "heif-enc square.png -o a.heic && python3 '" IMAGEVCL_MAKE_HEIF_SEQUENCE
             "' q.heic 100 10 a.heic 20 a.heic 5 a.heic",
             "q.heic", 64},
        Case{"heic_grid_alpha", Unit::kHeif, "'" IMAGEVCL_MAKE_HEIC_GRID "' alpha.png g.heic 64",
             "g.heic"},
        Case{"jxl", Unit::kJxl, "cjxl alpha.png h.jxl", "h.jxl"},
        Case{"jxl_lossless", Unit::kJxl, "cjxl alpha.png l.jxl -d 0", "l.jxl"},
        Case{"jxl_animation", Unit::kJxl,
             "convert -delay 10 rgb.png alpha.png rgb.png a.gif && cjxl a.gif a.jxl", "a.jxl"},
        Case{"jxl_recompressed_jpeg", Unit::kJxl, "convert rgb.png r.jpg && cjxl r.jpg r.jxl",
             "r.jxl"},
        Case{"jpeg", Unit::kJpeg, "convert rgb.png q.jpg", "q.jpg"},
        Case{"progressive_jpeg", Unit::kJpeg, "convert rgb.png -interlace JPEG p.jpg", "p.jpg"},
        Case{"gif", Unit::kQt, "convert -delay 10 alpha.png rgb.png q.gif", "q.gif"},
        Case{"bmp", Unit::kQt, "convert rgb.png BMP3:q.bmp", "q.bmp"},
        Case{"tiff", Unit::kQt, "convert alpha.png rgb.png -compress lzw q.tiff", "q.tiff"},
        Case{"webp", Unit::kQt, "convert alpha.png q.webp", "q.webp"},
        Case{"ico", Unit::kQt, "convert alpha.png q.ico", "q.ico"},
        Case{"tga", Unit::kTga, "convert alpha.png -define tga:image-origin=TopLeft q.tga",
             "q.tga"},
        Case{"tga_rle", Unit::kTga, "convert alpha.png -compress RLE q.tga", "q.tga"},
        Case{"tga_palette_rle", Unit::kTga, "convert rgb.png -type Palette -compress RLE q.tga",
             "q.tga"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace codec_test
