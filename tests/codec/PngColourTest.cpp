// The PNG unit's colours: what cICP, iCCP, sRGB, gAMA and cHRM say, converted to the
// display's, against Little CMS's own transform of the raw pixels; untagged and sRGB
// pictures left bit for bit; bad colour data read as none.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ColorReference.h"
#include "LibpngReference.h"
#include "PngTestCases.h"
#include "PngWriter.h"
#include "platform/codec/png/PngDecoder.h"

namespace {

using namespace codec_test;
using platform::codec::DecodeOptions;
using platform::codec::DisplayProfile;
using platform::codec::PixelBuffer;

constexpr uint32_t kWidth = 48, kHeight = 32;

struct ProfileClose {
  void operator()(void* p) const {
    if (p != nullptr) cmsCloseProfile(p);
  }
};
using Profile = std::unique_ptr<void, ProfileClose>;

std::vector<uint8_t> Save(cmsHPROFILE p) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(p, bytes.data(), &size);
  return bytes;
}

// What gAMA and cHRM describe, as a profile: the primaries and white, and the curve
// that undoes the encoding gamma.
std::vector<uint8_t> GammaProfile(const std::array<double, 8>& xy, double encodingGamma) {
  const cmsCIExyY white = {xy[0], xy[1], 1};
  const cmsCIExyYTRIPLE p = {{xy[2], xy[3], 1}, {xy[4], xy[5], 1}, {xy[6], xy[7], 1}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1 / encodingGamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const Profile made(cmsCreateRGBProfile(&white, &p, curves));
  cmsFreeToneCurve(curve);
  return Save(made.get());
}

constexpr std::array<double, 8> kSrgbPrimaries = {0.3127, 0.3290, 0.64, 0.33,
                                                  0.30,   0.60,   0.15, 0.06};
constexpr std::array<double, 8> kWidePrimaries = {0.3127, 0.3290, 0.64, 0.33,
                                                  0.21,   0.71,   0.15, 0.06};

std::array<uint32_t, 8> InChrm(const std::array<double, 8>& xy) {
  std::array<uint32_t, 8> c;
  for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint32_t>(xy[i] * 100000 + 0.5);
  return c;
}

PngRecipe Picture(uint8_t colourType, uint8_t depth, uint32_t seed) {
  PngRecipe r;
  r.width = kWidth;
  r.height = kHeight;
  r.colourType = colourType;
  r.depth = depth;
  int paletteSize = 0;
  if (colourType == 3) {
    paletteSize = 256;
    for (int i = 0; i < 256 * 3; ++i) r.palette.push_back(static_cast<uint8_t>(i * 97 + i / 3));
  }
  FillRandom(r, seed, paletteSize);
  // Opaque: alpha has a test of its own.
  if (colourType == 6)
    for (size_t i = 3; i < r.samples.size(); i += 4) r.samples[i] = (1u << depth) - 1;
  return r;
}

PixelBuffer Decoded(const std::vector<uint8_t>& body, const DecodeOptions& o = {}) {
  auto picture = DecodeWhole(body, o);
  return picture ? std::move(picture->pixels) : PixelBuffer();
}

struct ColourCase {
  std::string name;
  uint8_t colourType, depth;
  std::vector<PngChunk> chunks;
  std::vector<uint8_t> source;   // the profile the reference transforms from
  std::vector<uint8_t> display;  // the display's; empty: sRGB
};

std::vector<ColourCase> ColourCases() {
  const auto icc = [](const std::string& name) { return IccpChunk(ProfileBytes(name)); };
  return {
      {"adobe-rgb", 2, 8, {icc("adobe-rgb")}, ProfileBytes("adobe-rgb"), {}},
      {"prophoto", 2, 8, {icc("prophoto")}, ProfileBytes("prophoto"), {}},
      {"display-p3", 2, 8, {icc("display-p3")}, ProfileBytes("display-p3"), {}},
      {"grey profile", 0, 8, {icc("grey-2.2")}, ProfileBytes("grey-2.2"), {}},
      {"grey profile, 4 bits", 0, 4, {icc("grey-2.2")}, ProfileBytes("grey-2.2"), {}},
      {"grey profile with alpha", 4, 8, {icc("grey-2.2")}, ProfileBytes("grey-2.2"), {}},
      {"v4 LUT profile", 2, 8, {icc("v4-lut")}, ProfileBytes("v4-lut"), {}},
      {"swapped primaries", 2, 8, {icc("swapped")}, ProfileBytes("swapped"), {}},
      {"palette, adobe-rgb", 3, 8, {icc("adobe-rgb")}, ProfileBytes("adobe-rgb"), {}},
      {"rgba, prophoto", 6, 8, {icc("prophoto")}, ProfileBytes("prophoto"), {}},
      {"gAMA 1.0 alone", 2, 8, {GamaChunk(100000)}, GammaProfile(kSrgbPrimaries, 1.0), {}},
      {"cHRM with gAMA",
       2,
       8,
       {GamaChunk(45455), ChrmChunk(InChrm(kWidePrimaries))},
       GammaProfile(kWidePrimaries, 0.45455),
       {}},
      {"cICP Display P3", 2, 8, {CicpChunk(12, 13)}, ProfileBytes("display-p3"), {}},
      // cICP wins over the profile, the profile over sRGB and gAMA.
      {"cICP before iCCP",
       2,
       8,
       {icc("swapped"), CicpChunk(12, 13)},
       ProfileBytes("display-p3"),
       {}},
      {"iCCP before sRGB and gAMA",
       2,
       8,
       {SrgbChunk(), GamaChunk(100000), icc("prophoto")},
       ProfileBytes("prophoto"),
       {}},
      {"16-bit RGB, prophoto", 2, 16, {icc("prophoto")}, ProfileBytes("prophoto"), {}},
      {"16-bit RGBA, prophoto", 6, 16, {icc("prophoto")}, ProfileBytes("prophoto"), {}},
      {"adobe-rgb on a Display P3 display",
       2,
       8,
       {icc("adobe-rgb")},
       ProfileBytes("adobe-rgb"),
       ProfileBytes("display-p3")},
      {"untagged on a prophoto display", 2, 8, {}, ProfileBytes("srgb"), ProfileBytes("prophoto")},
  };
}

TEST(PngColour, TaggedPicturesMatchLittleCmsOnTheirRawPixels) {
  uint32_t seed = 100;
  for (const ColourCase& c : ColourCases()) {
    SCOPED_TRACE(c.name);
    PngRecipe r = Picture(c.colourType, c.depth, ++seed);
    const std::vector<uint8_t> untagged = WritePng(r);
    r.colour = c.chunks;
    const std::vector<uint8_t> tagged = WritePng(r);
    DecodeOptions o;
    if (!c.display.empty()) o.display = std::make_shared<const std::vector<uint8_t>>(c.display);
    // Alpha pictures are put over black, so their raw words are their colours as they
    // are put over it.
    if (c.colourType == 4) o.background = 0;
    const PixelBuffer got = Decoded(tagged, o);
    ASSERT_FALSE(got.Empty());
    const PixelBuffer raw = Decoded(untagged, c.colourType == 4 ? o : DecodeOptions{});
    PixelBuffer want = c.depth == 16 ? LcmsTransform16(r.samples, kWidth, kHeight,
                                                       Channels(r.colourType), c.source)
                                     : LcmsTransform(raw, c.source, c.display);
    if (c.colourType == 4) {
      // Each pixel's converted colour over black: the raw words hold g * a; the
      // converted grey of g, scaled by a.
      PixelBuffer opaque = PixelBuffer::Allocate(static_cast<int>(kWidth), kHeight);
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          const uint16_t g = r.samples[(size_t{y} * kWidth + x) * 2];
          opaque.Row(static_cast<int>(y))[x] = 0xFF000000u | g * 0x010101u;
        }
      want = LcmsTransform(opaque, c.source);
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          const uint32_t a = r.samples[(size_t{y} * kWidth + x) * 2 + 1];
          uint32_t& w = want.Row(static_cast<int>(y))[x];
          uint32_t out = 0xFF000000u;
          for (const int shift : {0, 8, 16}) out |= ((w >> shift & 0xFF) * a + 127) / 255 << shift;
          w = out;
        }
    }
    const DeltaE e = DeltaE2000(got, want);
    EXPECT_LE(e.mean, 1.0);
    EXPECT_LE(e.p99, 3.0);
    // Left unconverted the picture would be told apart, even where the colours are
    // near (a grey profile's curve against sRGB's).
    const DeltaE skipped = DeltaE2000(raw, want);
    EXPECT_LT(e.mean * 4, skipped.mean) << "mean " << e.mean << " unconverted " << skipped.mean;
    EXPECT_EQ(DecodersAgree(tagged, o, false), "");
  }
}

// 16-bit grey, with alpha or without, is converted before its reduction to 8 bits: a
// dark gradient in linear light (gAMA 1.0) comes out as Little CMS transforms its 16-bit
// samples, not in the bands of its 8-bit levels.
TEST(PngColour, SixteenBitGreyIsConvertedBeforeItsReduction) {
  constexpr int kSide = 64, kRows = 16;
  const std::vector<uint16_t> grey = DarkGradient(kSide, kRows, 1, 16);
  std::vector<uint16_t> rgb;  // R = G = B: gAMA describes an RGB profile
  for (const uint16_t g : grey) rgb.insert(rgb.end(), {g, g, g});
  for (const uint8_t colourType : {0, 4}) {
    SCOPED_TRACE(colourType == 4 ? "with alpha" : "grey");
    PngRecipe r;
    r.width = kSide;
    r.height = kRows;
    r.depth = 16;
    r.colourType = colourType;
    for (const uint16_t g : grey) {
      r.samples.push_back(g);
      if (colourType == 4) r.samples.push_back(65535);
    }
    r.colour = {GamaChunk(100000)};
    ExpectConvertedBeforeReduction(Decoded(WritePng(r)), rgb, 3, GammaProfile(kSrgbPrimaries, 1.0));
  }
}

// Where nothing is said of the colours, or sRGB is (outright, or by the gamma and
// chromaticities sRGB files carry without the sRGB chunk), the pixels on an sRGB display
// are those of a decoder that knows no colours: libpng's.
TEST(PngColour, UntaggedAndSrgbPicturesStayBitForBit) {
  const struct {
    const char* name;
    std::vector<PngChunk> chunks;
  } colours[] = {
      {"nothing", {}},
      {"sRGB", {SrgbChunk(), GamaChunk(45455), ChrmChunk(InChrm(kSrgbPrimaries))}},
      {"sRGB's gAMA alone", {GamaChunk(45455)}},
      {"sRGB's gAMA and cHRM", {GamaChunk(45455), ChrmChunk(InChrm(kSrgbPrimaries))}},
  };
  for (const uint8_t type : {0, 2, 3, 4, 6})
    for (const auto& colour : colours) {
      SCOPED_TRACE(testing::Message() << "type " << int{type} << ", " << colour.name);
      PngRecipe r = Picture(type, 8, type + 7u);
      if (type == 6 || type == 4) {
        // Some alpha of every kind: clear, partly and fully opaque.
        const int channels = Channels(type);
        for (size_t i = channels - 1; i < r.samples.size(); i += channels)
          r.samples[i] = static_cast<uint16_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : i % 251);
      }
      r.colour = colour.chunks;
      const std::vector<uint8_t> body = WritePng(r);
      const auto reference = DecodeWithLibpng(body);
      ASSERT_TRUE(reference);
      for (const std::optional<uint32_t> bg :
           {std::optional<uint32_t>{}, std::optional<uint32_t>{0x336699}}) {
        DecodeOptions o;
        o.background = bg;
        const PixelBuffer got = Decoded(body, o);
        ASSERT_FALSE(got.Empty());
        EXPECT_EQ(FirstDifference(got, *reference, bg, 0), "");
      }
    }
}

// A picture whose colours are converted keeps its alpha, and is put over the
// background after the conversion: the background, in the display's colours, is left.
TEST(PngColour, AlphaGoesOverTheBackgroundAfterTheConversion) {
  PngRecipe r = Picture(6, 8, 3);
  for (size_t i = 3; i < r.samples.size(); i += 4)
    r.samples[i] = static_cast<uint16_t>(i % 2 == 0 ? 0 : i % 256);
  r.colour = {IccpChunk(ProfileBytes("swapped"))};
  const std::vector<uint8_t> body = WritePng(r);
  PixelBuffer straight = PixelBuffer::Allocate(static_cast<int>(kWidth), kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint16_t* s = &r.samples[(size_t{y} * kWidth + x) * 4];
      straight.Row(static_cast<int>(y))[x] = 0xFF000000u | uint32_t{s[0]} << 16 | s[1] << 8 | s[2];
    }
  const PixelBuffer converted = LcmsTransform(straight, ProfileBytes("swapped"));
  constexpr uint32_t kBackground = 0x336699;
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "over a background" : "premultiplied");
    DecodeOptions o;
    if (over) o.background = kBackground;
    const PixelBuffer got = Decoded(body, o);
    ASSERT_FALSE(got.Empty());
    int worst = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint32_t a = r.samples[(size_t{y} * kWidth + x) * 4 + 3];
        const uint32_t c = converted.Row(static_cast<int>(y))[x];
        const uint32_t g = got.Row(static_cast<int>(y))[x];
        EXPECT_EQ(g >> 24, over ? 255 : a);
        for (const int shift : {0, 8, 16}) {
          const double colour = (c >> shift & 0xFF) * a / 255.0;
          const double want =
              over ? colour + (kBackground >> shift & 0xFF) * (255 - a) / 255.0 : colour;
          worst = std::max(worst, static_cast<int>(std::abs((g >> shift & 0xFF) - want) + 0.5));
        }
      }
    // Little CMS takes premultiplied colours apart and back together: a level or two.
    EXPECT_LE(worst, 2);
  }
}

// A 16-bit keyed colour is matched on the samples and shows clear, or as the
// background, whatever the conversion makes of the others.
TEST(PngColour, ColourKeyStaysTheBackground) {
  for (const uint8_t depth : {8, 16}) {
    SCOPED_TRACE(testing::Message() << "depth " << int{depth});
    PngRecipe r = Picture(2, depth, 5);
    for (int c = 0; c < 3; ++c)
      r.transparency.insert(r.transparency.end(), {static_cast<uint8_t>(r.samples[c] >> 8),
                                                   static_cast<uint8_t>(r.samples[c])});
    r.colour = {IccpChunk(ProfileBytes("swapped"))};
    DecodeOptions o;
    o.background = 0x336699;
    const PixelBuffer got = Decoded(WritePng(r), o);
    ASSERT_FALSE(got.Empty());
    EXPECT_EQ(got.Row(0)[0], 0xFF336699u);
    int keyed = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) keyed += got.Row(static_cast<int>(y))[x] == 0xFF336699u;
    EXPECT_LT(keyed, 4);  // the others are converted, not keyed
  }
}

// A zlib stream of about `bytes` that inflates to 1 MiB of zeros for every KiB or so of
// it, never ending: far more than any profile.
std::vector<uint8_t> EndlessZeros(size_t bytes) {
  z_stream z{};
  deflateInit(&z, 9);
  const std::vector<uint8_t> zeros(size_t{1} << 20, 0);
  std::vector<uint8_t> head(1 << 16), unit(1 << 16);
  auto run = [&](std::vector<uint8_t>& out) {
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
  };
  run(head);
  run(unit);  // after a full flush each unit stands alone, so it may be repeated
  deflateEnd(&z);
  std::vector<uint8_t> stream = head;
  stream.reserve(bytes + unit.size());
  while (stream.size() < bytes) stream.insert(stream.end(), unit.begin(), unit.end());
  return stream;
}

TEST(PngColour, BadColourDataReadsAsNone) {
  const std::vector<uint8_t> adobe = ProfileBytes("adobe-rgb");
  std::vector<uint8_t> cmyk = adobe;  // a header that says CMYK
  std::copy_n("CMYK", 4, cmyk.begin() + 16);
  std::vector<uint8_t> absurd = adobe;  // the tag table past the end
  for (size_t i = 128; i < absurd.size(); ++i) absurd[i] = static_cast<uint8_t>(0xF0 ^ i);
  std::vector<uint8_t> brokenStream = ZlibCompress(adobe);
  brokenStream.resize(brokenStream.size() / 2);
  const std::vector<uint8_t> bomb = EndlessZeros(size_t{100} << 20);
  PngChunk badName = IccpChunk(adobe);
  badName.data[0] = 0;  // an empty name
  PngChunk badCrc = IccpChunk(adobe);
  badCrc.damagedCrc = true;
  struct Bad {
    std::string name;
    std::vector<PngChunk> chunks;
    uint8_t colourType = 2;
  };
  const std::vector<Bad> cases = {
      {"truncated profile", {IccpChunk(std::vector<uint8_t>(adobe.begin(), adobe.begin() + 200))}},
      {"absurd profile", {IccpChunk(absurd)}},
      {"random bytes", {IccpChunk(std::vector<uint8_t>(3000, 0x5A))}},
      {"a CMYK profile", {IccpChunk(cmyk)}},
      {"a grey profile on RGB pixels", {IccpChunk(ProfileBytes("grey-2.2"))}},
      {"a palette picture's profile shorter than its header",
       {IccpChunk(std::vector<uint8_t>(adobe.begin(), adobe.begin() + 131))},
       3},
      {"a broken zlib stream", {IccpChunkWithStream(brokenStream)}},
      {"a bomb", {IccpChunkWithStream(bomb)}},
      {"an empty profile name", {badName}},
      {"a damaged check value", {badCrc}},
      {"unknown cICP code points", {CicpChunk(99, 99)}},
      {"cICP with a matrix", {CicpChunk(12, 13, 1, 1)}},
      {"cICP in narrow range", {CicpChunk(12, 13, 0, 0)}},
      {"cHRM with no luminance",
       {GamaChunk(45455), ChrmChunk({31270, 32900, 64000, 0, 30000, 60000, 15000, 6000})}},
      {"gAMA of 0", {GamaChunk(0)}},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    PngRecipe r = Picture(c.colourType, 8, 11);
    const PixelBuffer untagged = Decoded(WritePng(r));
    r.colour = c.chunks;
    const std::vector<uint8_t> body = WritePng(r);
    const PixelBuffer got = Decoded(body);
    ASSERT_FALSE(got.Empty());
    EXPECT_TRUE(SamePixels(got, untagged));
    if (body.size() < 100000) {
      EXPECT_EQ(DecodersAgree(body, {}, false), "");
    }
  }
}

}  // namespace
