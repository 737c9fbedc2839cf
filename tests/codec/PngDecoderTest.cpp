// The PNG unit against libpng over every colour type and depth, and its streaming
// decoder against its whole-body one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "LibpngReference.h"
#include "PngTestCases.h"
#include "PngWriter.h"
#include "platform/codec/png/PngDecoder.h"

namespace {

using namespace codec_test;
using platform::codec::DecodeOptions;

struct Kind {
  uint8_t type, depth;
};

constexpr Kind kKinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

struct Size {
  uint32_t w, h;
};

// 1x1, a column, a row, and widths that leave low depths' last byte part full.
constexpr Size kSizes[] = {{1, 1}, {1, 11}, {11, 1}, {13, 7}, {35, 17}};

// A picture of `kind` with random samples; with `keyed`, a tRNS (a colour key taken
// from a pixel that occurs, or palette alphas).
PngRecipe MakeRecipe(Kind kind, Size size, bool keyed, bool interlaced, uint32_t seed) {
  PngRecipe r;
  r.width = size.w;
  r.height = size.h;
  r.colourType = kind.type;
  r.depth = kind.depth;
  r.interlaced = interlaced;
  std::mt19937 rng(seed);
  int paletteSize = 0;
  if (kind.type == 3) {
    paletteSize = 1 + static_cast<int>(rng() % (1u << kind.depth));
    for (int i = 0; i < paletteSize * 3; ++i) r.palette.push_back(static_cast<uint8_t>(rng()));
  }
  FillRandom(r, seed, paletteSize);
  if (keyed) {
    if (kind.type == 3) {
      const int n = 1 + static_cast<int>(rng() % paletteSize);
      for (int i = 0; i < n; ++i) r.transparency.push_back(static_cast<uint8_t>(rng()));
    } else {
      for (int c = 0; c < Channels(kind.type); ++c) {
        const uint16_t v = r.samples[c];
        r.transparency.insert(r.transparency.end(),
                              {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
      }
    }
  }
  return r;
}

TEST(PngDecoder, EveryColourTypeAndDepthMatchesLibpng) {
  uint32_t seed = 1;
  for (const Kind kind : kKinds)
    for (const bool keyed : {false, true}) {
      if (keyed && (kind.type == 4 || kind.type == 6)) continue;
      for (const bool interlaced : {false, true})
        for (const Size size : kSizes) {
          PngRecipe r = MakeRecipe(kind, size, keyed, interlaced, ++seed);
          r.idatSize = seed % 4 == 0 ? 0 : seed % 4 == 1 ? 1 : seed % 4 == 2 ? 7 : 64;
          const std::vector<uint8_t> png = WritePng(r);
          SCOPED_TRACE(testing::Message()
                       << "type " << int{kind.type} << " depth " << int{kind.depth}
                       << (keyed ? " tRNS" : "") << (interlaced ? " interlaced " : " ") << size.w
                       << "x" << size.h << " IDAT size " << r.idatSize);
          const auto reference = DecodeWithLibpng(png);
          ASSERT_TRUE(reference);
          const int tolerance = kind.depth == 16 ? 1 : 0;
          for (const std::optional<uint32_t> bg :
               {std::optional<uint32_t>(), std::optional<uint32_t>(0x3366CC)}) {
            DecodeOptions o;
            o.background = bg;
            const auto picture = DecodeWhole(png, o);
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->frames, 1u);
            EXPECT_EQ(FirstDifference(picture->pixels, *reference, bg, tolerance), "");
            EXPECT_EQ(DecodersAgree(png, o, /*everyByte=*/size.w * size.h < 200), "");
          }
        }
    }
}

// 16-bit samples come out as (v * 255 + 32767) / 65535, and a colour key matches
// on all 16 bits: a pixel one below the key in the low byte stays opaque.
TEST(PngDecoder, SixteenBitSamplesRoundToNearestAndKeysCompareAllBits) {
  const uint16_t values[] = {0, 1, 128, 129, 257, 32767, 32768, 32896, 65279, 65534, 65535, 0x1234};
  PngRecipe r;
  r.colourType = 0;
  r.depth = 16;
  r.width = std::size(values);
  r.height = 1;
  r.samples.assign(std::begin(values), std::end(values));
  r.transparency = {0x12, 0x35};  // the key 0x1235, next to the last sample
  auto picture = DecodeWhole(WritePng(r));
  ASSERT_TRUE(picture);
  for (size_t i = 0; i < std::size(values); ++i) {
    const uint32_t g = (uint32_t{values[i]} * 255 + 32767) / 65535;
    EXPECT_EQ(picture->pixels.Row(0)[i], 0xFF000000u | g << 16 | g << 8 | g) << values[i];
  }
  r.transparency = {0x12, 0x34};
  picture = DecodeWhole(WritePng(r));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels.Row(0)[std::size(values) - 1], 0u);
  EXPECT_EQ(picture->pixels.Row(0)[0] >> 24, 0xFFu);
}

// A larger picture in each filter, so the vector kernels' whole-register steps and
// their row ends are all taken, through both inflate paths.
TEST(PngDecoder, LargeRowsInEveryFilterMatchLibpng) {
  for (const Kind kind : {Kind{2, 8}, Kind{6, 8}, Kind{2, 16}, Kind{6, 16}, Kind{4, 8}})
    for (int filter = 0; filter < 5; ++filter) {
      PngRecipe r = MakeRecipe(kind, {301, 9}, false, false, 77 + filter);
      // Smooth samples, so the filters predict something.
      for (size_t i = 0; i < r.samples.size(); ++i)
        r.samples[i] = static_cast<uint16_t>((r.samples[i] / 16 + i * 7) % (1u << kind.depth));
      r.filter = filter;
      r.idatSize = 1000;
      const std::vector<uint8_t> png = WritePng(r);
      SCOPED_TRACE(testing::Message() << "type " << int{kind.type} << " depth " << int{kind.depth}
                                      << " filter " << filter);
      const auto reference = DecodeWithLibpng(png);
      ASSERT_TRUE(reference);
      const auto picture = DecodeWhole(png);
      ASSERT_TRUE(picture);
      EXPECT_EQ(FirstDifference(picture->pixels, *reference, {}, kind.depth == 16 ? 1 : 0), "");
      EXPECT_EQ(DecodersAgree(png, {}, false), "");
    }
}

// Colour with alpha, 22 pixels opaque and then one translucent or clear, so groups of
// four pixels fall across the runs' ends at every place: opaque pixels are passed
// through as they are, the rest made premultiplied or put over the background, all as
// libpng makes them.
TEST(PngDecoder, OpaqueRunsAmongTranslucentPixelsMatchLibpng) {
  PngRecipe r = MakeRecipe(Kind{6, 8}, {301, 9}, false, false, 91);
  for (size_t px = 0; px < r.samples.size() / 4; ++px) {
    r.samples[4 * px + 3] = px % 23 == 22 ? static_cast<uint16_t>(px % 3 == 0 ? 0 : 128) : 255;
  }
  const std::vector<uint8_t> png = WritePng(r);
  const auto reference = DecodeWithLibpng(png);
  ASSERT_TRUE(reference);
  for (const std::optional<uint32_t> bg :
       {std::optional<uint32_t>(), std::optional<uint32_t>(0x3366CC)}) {
    DecodeOptions o;
    o.background = bg;
    const auto picture = DecodeWhole(png, o);
    ASSERT_TRUE(picture);
    EXPECT_EQ(FirstDifference(picture->pixels, *reference, bg, 0), "");
  }
}

// Pictures whose image data is far longer than deflate's 32 KiB window, their rows
// repeating so the stream copies from far back, fed in pieces: rows staged in the
// target are taken out while the rest still comes, and the pixels they become must not
// spoil what the stream copies from later.
TEST(PngDecoder, LongStreamsInPiecesMatchLibpng) {
  for (const Kind kind : {Kind{6, 8}, Kind{2, 8}, Kind{0, 8}, Kind{3, 8}, Kind{6, 16}}) {
    PngRecipe r = MakeRecipe(kind, {1500, 5}, false, false, 9);
    const size_t row = r.samples.size() / 5;
    r.height = 40;
    for (uint32_t y = 5; y < r.height; ++y)
      r.samples.insert(r.samples.end(), r.samples.begin() + (y % 5) * row,
                       r.samples.begin() + (y % 5 + 1) * row);
    r.idatSize = 8192;
    const std::vector<uint8_t> png = WritePng(r);
    SCOPED_TRACE(testing::Message() << "type " << int{kind.type} << " depth " << int{kind.depth});
    const auto reference = DecodeWithLibpng(png);
    ASSERT_TRUE(reference);
    for (const size_t piece : {size_t{1000}, size_t{65536}}) {
      SCOPED_TRACE(piece);
      const std::vector<size_t> pieces(png.size() / piece + 1, piece);
      const auto picture = DecodeStream(png, platform::codec::PngInflate::kIsal, pieces);
      ASSERT_TRUE(picture);
      EXPECT_EQ(FirstDifference(picture->pixels, *reference, {}, kind.depth == 16 ? 1 : 0), "");
    }
    EXPECT_EQ(DecodersAgree(png, {}, false), "");
  }
}

TEST(PngDecoder, OutOfRangePaletteIndexIsOpaqueBlackAsInLibpng) {
  PngRecipe r;
  r.colourType = 3;
  r.depth = 4;
  r.width = 4;
  r.height = 1;
  r.palette = {10, 20, 30, 40, 50, 60};
  r.transparency = {128};
  r.samples = {0, 1, 2, 15};
  const auto png = WritePng(r);
  const auto picture = DecodeWhole(png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels.Row(0)[2], 0xFF000000u);
  EXPECT_EQ(picture->pixels.Row(0)[3], 0xFF000000u);
  const auto reference = DecodeWithLibpng(png);
  ASSERT_TRUE(reference);
  EXPECT_EQ(FirstDifference(picture->pixels, *reference, {}, 0), "");
}

std::vector<uint8_t> Big32(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// An fcTL for a frame of the whole picture: 1/10 s, no disposal, source.
PngChunk FrameControl(uint32_t sequence, const PngRecipe& still) {
  std::vector<uint8_t> d;
  for (uint32_t v : {sequence, still.width, still.height, 0u, 0u}) {
    const std::vector<uint8_t> b = Big32(v);
    d.insert(d.end(), b.begin(), b.end());
  }
  d.insert(d.end(), {0, 1, 0, 10, 0, 0});
  return {"fcTL", d};
}

// An APNG of `present` frames (the first the default image, unless `defaultInAnimation`
// is false, when every frame is in fdAT chunks) whose acTL declares `declared`.
std::vector<PngChunk> Animation(const PngRecipe& still, uint32_t declared, uint32_t present,
                                bool defaultInAnimation = true) {
  std::vector<PngChunk> chunks = Chunks(still);
  const auto idat = std::find_if(chunks.begin(), chunks.end(),
                                 [](const PngChunk& c) { return c.type == "IDAT"; });
  uint32_t sequence = 0;
  std::vector<PngChunk> out(chunks.begin(), idat);
  std::vector<uint8_t> control = Big32(declared);
  control.resize(8, 0);
  out.push_back({"acTL", control});
  if (defaultInAnimation) out.push_back(FrameControl(sequence++, still));
  out.push_back(*idat);
  for (uint32_t frame = defaultInAnimation ? 1 : 0; frame < present; ++frame) {
    out.push_back(FrameControl(sequence++, still));
    std::vector<uint8_t> d = Big32(sequence++);
    d.insert(d.end(), idat->data.begin(), idat->data.end());
    out.push_back({"fdAT", d});
  }
  out.insert(out.end(), idat + 1, chunks.end());
  return out;
}

TEST(PngDecoder, FrameCountOfAnimations) {
  const PngRecipe still = MakeRecipe({6, 8}, {4, 4}, false, false, 5);
  struct Case {
    const char* name;
    std::vector<PngChunk> chunks;
    uint32_t frames;
  };
  std::vector<PngChunk> outOfSequence = Animation(still, 5, 5);
  for (PngChunk& c : outOfSequence)
    if (c.type == "fdAT") c.data[3] ^= 1;  // every frame's data numbered wrong
  std::vector<PngChunk> controlWithoutData = Animation(still, 3, 2);  // sequence 0 to 2
  controlWithoutData.insert(controlWithoutData.end() - 1, FrameControl(3, still));
  std::vector<PngChunk> damaged = Animation(still, 5, 5);
  damaged[damaged.size() - 3].damagedCrc = true;  // the last fcTL
  std::vector<PngChunk> lateAcTL = Chunks(still);
  lateAcTL.insert(lateAcTL.end() - 1, {"acTL", {0, 0, 0, 9, 0, 0, 0, 0}});
  const Case cases[] = {
      {"five frames as declared", Animation(still, 5, 5), 5},
      {"one frame", Animation(still, 1, 1), 1},
      {"default image outside the animation", Animation(still, 2, 2, false), 2},
      // A count the frames do not bear out is an error: the default image alone.
      {"five frames declaring 2^31-1", Animation(still, 0x7FFFFFFF, 5), 1},
      {"five frames declaring three", Animation(still, 3, 5), 1},
      {"two frames declaring five", Animation(still, 5, 2), 1},
      {"frame data out of sequence", outOfSequence, 1},
      {"a frame control without data", controlWithoutData, 1},
      {"a damaged frame control", damaged, 1},
      {"no frames declared", Animation(still, 0, 1), 1},
      {"acTL after the image data", lateAcTL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> png = Assemble(c.chunks);
    const auto picture = DecodeWhole(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frames, c.frames);
    for (auto inflate : {platform::codec::PngInflate::kAuto, platform::codec::PngInflate::kAtEnd}) {
      const auto streamed = DecodeStream(png, inflate, {7, 50, 3});
      ASSERT_TRUE(streamed);
      EXPECT_EQ(streamed->frames, c.frames);
    }
  }
}

}  // namespace
