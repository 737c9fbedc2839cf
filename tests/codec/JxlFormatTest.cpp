#include "platform/codec/JxlFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ColorReference.h"
#include "TestPictures.h"
#include "platform/codec/Formats.h"

namespace codec_test {
namespace {

using platform::codec::DecodeOptions;
using platform::codec::JxlFormat;

constexpr int kWidth = 37, kHeight = 23;

SourcePicture Grey(int width, int height) {
  return Generate(width, height, [](int x, int y) {
    const uint32_t v = static_cast<uint32_t>(x * 5 + y * 3) & 0xFF;
    return 0xFF000000u | v * 0x010101u;
  });
}

// Sides whose lossless body passes 64 KiB: decoded with libjxl's thread runner, whose
// threads also turn the rows into words, in bands (the height is no multiple of one).
constexpr int kLargeWidth = 517, kLargeHeight = 301;

// The pattern with noise over its colours, which lossless coding cannot shrink much.
SourcePicture Noisy(const SourcePicture& picture) {
  return Generate(picture.width, picture.height, [&](int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return picture.At(x, y) ^ (h & 0x00FFFFFFu);
  });
}

// The PNG cjxl reads, said to be sRGB. ImageMagick's carry gAMA and cHRM beside their sRGB
// chunk, and cjxl takes gamma 2.2 from them, which is not sRGB's curve.
std::string WriteSrgbPng(const SourcePicture& picture, const std::string& name,
                         bool sixteenBits = false, const std::string& convert = "") {
  const std::string png = WritePng(picture, name, sixteenBits).filename();
  RunCommand("convert " + png + " " + convert + " -define png:exclude-chunks=gAMA,cHRM srgb_" +
             png);
  return "srgb_" + png;
}

struct Case {
  const char* name;
  const char* convert;  // how ImageMagick writes the PNG cjxl reads
  const char* cjxl;
  bool alpha;
  bool grey;
  bool sixteenBits;
  int tolerance;  // over the background one more: both roundings add up
  bool large = false;
};

// Test names and failure messages show the case's name.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class JxlLosslessTest : public ::testing::TestWithParam<Case> {};

TEST_P(JxlLosslessTest, DecodesToItsSizeAndPixelsWithAlphaPremultipliedOrOverTheBackground) {
  const Case& c = GetParam();
  const SourcePicture source = c.grey    ? Grey(kWidth, kHeight)
                               : c.large ? Noisy(Pattern(kLargeWidth, kLargeHeight, c.alpha))
                                         : Pattern(kWidth, kHeight, c.alpha);
  const std::string png = WriteSrgbPng(source, c.name, c.sixteenBits, c.convert);
  const std::string out = std::string(c.name) + ".jxl";
  const Bytes file = Encode(std::string("cjxl ") + png + " " + out + " " + c.cjxl, out);
  ASSERT_FALSE(file.empty());
  if (c.large) {
    ASSERT_GE(file.size(), size_t{64} << 10);
  }
  const JxlFormat jxl;
  ASSERT_EQ(platform::codec::FindFormat(file).unit,
            platform::codec::UnitFor(platform::codec::DecoderUnit::kJxl));

  const auto picture = jxl.Decode(file, {});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->frames, 1u);
  EXPECT_LE(MaxChannelError(picture->pixels, source), c.tolerance);

  DecodeOptions over;
  over.background = 0x3366CC;
  const auto composited = jxl.Decode(file, over);
  ASSERT_TRUE(composited);
  EXPECT_LE(MaxChannelError(composited->pixels, source, over.background), c.tolerance + 1);
  if (c.alpha) {
    EXPECT_EQ(composited->pixels.Row(7)[1], 0xFF3366CCu);  // fully transparent
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, JxlLosslessTest,
    ::testing::Values(Case{"rgb", "", "-d 0", false, false, false, 0},
                      Case{"alpha", "", "-d 0", true, false, false, 0},
                      // 16 bits a sample, reduced to 8 on the way out.
                      Case{"sixteen_bits", "", "-d 0", true, false, true, 0},
                      // One colour channel: comes out as three equal ones.
                      Case{"grey", "-colorspace Gray -define png:color-type=0 -depth 8", "-d 0",
                           false, true, false, 0},
                      Case{"large_rgb", "", "-d 0", false, false, false, 0, true},
                      Case{"large_alpha", "", "-d 0", true, false, false, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JxlFormatTest, ExifOrientationIsAppliedAndTheSidesAreThoseShown) {
  const SourcePicture source = Pattern(kWidth, kHeight, false);
  for (int orientation : {6, 8}) {
    SCOPED_TRACE(orientation);
    const std::string name = "oriented" + std::to_string(orientation);
    const std::string png = WriteSrgbPng(source, name);
    // cjxl takes the PNG's eXIf orientation into the codestream's header.
    const Bytes file =
        Encode("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(orientation) +
                   " " + png + " && cjxl " + png + " " + name + ".jxl -d 0",
               name + ".jxl");
    const auto picture = JxlFormat().Decode(file, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels.Width(), kHeight);
    EXPECT_EQ(picture->pixels.Height(), kWidth);
    EXPECT_EQ(MaxChannelError(picture->pixels, Oriented(source, orientation)), 0);
  }
}

TEST(JxlFormatTest, AnAnimationCountsItsFramesAndShowsTheFirst) {
  const Bytes file = Encode(
      "convert -delay 10 -loop 0 -size 37x23 xc:red xc:lime xc:blue xc:white anim.gif && "
      "cjxl anim.gif anim.jxl",
      "anim.jxl");
  const auto picture = JxlFormat().Decode(file, {});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->frames, 4u);
  EXPECT_EQ(picture->pixels.Width(), kWidth);
  EXPECT_EQ(picture->pixels.Row(11)[20], 0xFFFF0000u);
}

TEST(JxlFormatTest, ARecompressedJpegInItsContainerDecodes) {
  const std::string png = WritePng(Pattern(kWidth, kHeight, false), "for_jpeg").filename();
  const Bytes file = Encode("convert " + png +
                                " -quality 95 recompressed.jpg && "
                                "cjxl recompressed.jpg recompressed.jxl --lossless_jpeg=1",
                            "recompressed.jxl");
  ASSERT_GE(file.size(), 12u);
  EXPECT_EQ(file[4], 'J');  // the container, with the JPEG's reconstruction data
  const auto picture = JxlFormat().Decode(file, {});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels.Width(), kWidth);
  EXPECT_EQ(picture->pixels.Height(), kHeight);
  // A JPEG at quality 95: near, not equal.
  EXPECT_LE(MaxChannelError(picture->pixels, Pattern(kWidth, kHeight, false)), 40);
}

TEST(JxlFormatTest, AllocationLimitRefusesFromTheHeader) {
  const std::string png = WritePng(Pattern(kWidth, kHeight, true), "limit").filename();
  const Bytes file = Encode("cjxl " + png + " limit.jxl", "limit.jxl");
  DecodeOptions options;
  options.maxPixelBytes = kWidth * kHeight * 4 - 1;
  EXPECT_FALSE(JxlFormat().Decode(file, options));
  // With room for libjxl's images and what it allocates through its manager
  // (FormatBudgetTest).
  options.maxPixelBytes = kWidth * kHeight * 4 * 3 + (4 << 20);
  EXPECT_TRUE(JxlFormat().Decode(file, options));
}

// Colours the file describes, an ICC profile kept whole (lossless) or a coded description
// libjxl turns XYB into (lossy), come out in the display's (sRGB here) as Little CMS
// transforms the raw words: the source's, as the untagged lossless file gives them.
TEST(JxlFormatTest, TaggedColoursComeOutAsLittleCmsTransformsThem) {
  const std::string png = WriteSrgbPng(Pattern(kWidth, kHeight, false), "colours");
  const auto raw = JxlFormat().Decode(Encode("cjxl " + png + " raw.jxl -d 0", "raw.jxl"), {});
  ASSERT_TRUE(raw);
  const struct {
    const char* profile;
    const char* cjxl;
    double mean, p99;  // lossy coding adds its own error
  } cases[] = {
      {"adobe-rgb", "-d 0", 1, 3},    {"prophoto", "-d 0", 1, 3},    {"display-p3", "-d 0", 1, 3},
      {"display-p3", "-d 0.1", 1, 3}, {"adobe-rgb", "-d 0.1", 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.cjxl);
    const Bytes file = Encode("convert " + png + " -profile " + WriteProfile(c.profile) +
                                  " tagged.png && cjxl tagged.png tagged.jxl " + c.cjxl,
                              "tagged.jxl");
    const auto picture = JxlFormat().Decode(file, {});
    ASSERT_TRUE(picture);
    ExpectLikeLittleCms(picture->pixels, raw->pixels, ProfileBytes(c.profile));
  }
}

// A 16-bit picture in a wide gamut with linear light, its profile kept whole: its dark
// gradient is converted from libjxl's 16-bit samples, before their reduction to 8 bits,
// which would break it into bands; with alpha too.
TEST(JxlFormatTest, DeepColoursAreConvertedBeforeTheirReductionTo8Bits) {
  constexpr int kSide = 64, kRows = 16;
  for (const int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    const std::vector<uint16_t> samples = DarkGradient(kSide, kRows, channels, 16);
    WriteDeepPng(samples, kSide, kRows, channels, "deep", ProfileBytes("bt2020-linear"));
    const auto picture = JxlFormat().Decode(Encode("cjxl deep.png deep.jxl -d 0", "deep.jxl"), {});
    ASSERT_TRUE(picture);
    ExpectConvertedBeforeReduction(picture->pixels, samples, channels,
                                   ProfileBytes("bt2020-linear"));
  }
}

// PQ's code values are light up to 10000 cd/m², not levels: reference white (203 cd/m²)
// and what is darker are brought into the display's range, grey staying grey, and
// 1000 cd/m² comes to white; shown as raw levels, each would be off.
TEST(JxlFormatTest, APqPictureIsToneMappedNotShownAsItsCodeValues) {
  const int codes[] = {64, 128, 148, 192};
  const std::string png = WritePng(
      Generate(16, 4, [&](int x, int) { return 0xFF000000u | codes[x / 4] * 0x010101u; }), "pq");
  // cjxl takes a colour space it is told from a PPM only.
  const Bytes file = Encode("convert " + png + " pq.ppm && cjxl pq.ppm pq.jxl -d 0 " +
                                "-x color_space=RGB_D65_202_Rel_PeQ",
                            "pq.jxl");
  const auto picture = JxlFormat().Decode(file, {});
  ASSERT_TRUE(picture);
  ExpectToneMappedPqLadder(picture->pixels);
}

// With alpha the colours are converted before the background is put under them: the
// background stays as given, the picture's colours come out as Little CMS's, partly
// clear pixels' too.
TEST(JxlFormatTest, TaggedColoursWithAlphaAreConvertedBeforeTheBackground) {
  const SourcePicture source = Pattern(kWidth, kHeight, true);
  const std::string clear = WriteSrgbPng(source, "clear_colours");
  const std::string opaque = WriteSrgbPng(Pattern(kWidth, kHeight, false), "opaque_colours");
  const auto raw =
      JxlFormat().Decode(Encode("cjxl " + opaque + " opaque.jxl -d 0", "opaque.jxl"), {});
  ASSERT_TRUE(raw);
  const auto want = LcmsTransform(raw->pixels, ProfileBytes("adobe-rgb"));
  DecodeOptions over;
  over.background = 0x3366CC;
  const auto picture =
      JxlFormat().Decode(Encode("convert " + clear + " -profile " + WriteProfile("adobe-rgb") +
                                    " clear_tagged.png && cjxl clear_tagged.png clear.jxl -d 0",
                                "clear.jxl"),
                         over);
  ASSERT_TRUE(picture);
  EXPECT_LE(ErrorOver(picture->pixels, want, source, *over.background), 3);
  EXPECT_GT(ErrorOver(picture->pixels, raw->pixels, source, *over.background), 10);
}

// A lossy picture with an ICC profile keeps colours past sRGB's on a display that shows
// them: on an Adobe RGB display, an Adobe RGB picture comes out as its own words.
TEST(JxlFormatTest, ALossyPictureWithAProfileKeepsItsGamutOnAWideDisplay) {
  const std::string png = WriteSrgbPng(Pattern(kWidth, kHeight, false), "wide");
  const auto raw =
      JxlFormat().Decode(Encode("cjxl " + png + " wide_raw.jxl -d 0", "wide_raw.jxl"), {});
  ASSERT_TRUE(raw);
  const Bytes file = Encode("convert " + png + " -profile " + WriteProfile("adobe-rgb") +
                                " wide_tagged.png && cjxl wide_tagged.png wide.jxl -d 0.05",
                            "wide.jxl");
  DecodeOptions options;
  options.display = std::make_shared<const std::vector<uint8_t>>(ProfileBytes("adobe-rgb"));
  const auto picture = JxlFormat().Decode(file, options);
  ASSERT_TRUE(picture);
  const auto want =
      LcmsTransform(raw->pixels, ProfileBytes("adobe-rgb"), ProfileBytes("adobe-rgb"));
  const DeltaE error = DeltaE2000(picture->pixels, want);
  EXPECT_LE(error.mean, 1);
  EXPECT_LE(error.p99, 3);
}

}  // namespace
}  // namespace codec_test
