#include "platform/codec/AvifFormat.h"

#include <avif/avif.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "ColorReference.h"
#include "TestPictures.h"
#include "platform/codec/Formats.h"
#include "platform/codec/HeifFormat.h"

namespace codec_test {
namespace {

using platform::codec::AvifFormat;
using platform::codec::DecodeOptions;
using platform::codec::PixelBuffer;

constexpr int kWidth = 37, kHeight = 23;

struct Case {
  const char* name;     // also the file's name
  const char* command;  // {in} and {out} stand for the PNG written and the file made
  bool alpha;
  int tolerance;  // over the background one more: both roundings add up
};

// Test names and failure messages show the case's name.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class AvifLosslessTest : public ::testing::TestWithParam<Case> {};

TEST_P(AvifLosslessTest, DecodesToItsSizeAndPixelsWithAlphaPremultipliedOrOverTheBackground) {
  const Case& c = GetParam();
  const SourcePicture source = Pattern(kWidth, kHeight, c.alpha);
  const std::string png = WritePng(source, c.name).filename();
  const std::string out = std::string(c.name) + ".avif";
  const Bytes file = Encode(Fill(c.command, png, out), out);
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(platform::codec::FindFormat(file).row->unit, platform::codec::DecoderUnit::kAvif);

  ExpectLosslessDecode(AvifFormat(), file, source, c.tolerance);
}

// AVIF's alpha is straight unless the file says it is premultiplied; both must come
// out premultiplied once.
INSTANTIATE_TEST_SUITE_P(
    Files, AvifLosslessTest,
    ::testing::Values(Case{"avif_rgb", "avifenc -l {in} {out}", false, 0},
                      Case{"avif_alpha", "avifenc -l {in} {out}", true, 0},
                      Case{"avif_premultiplied", "avifenc -l -p {in} {out}", true, 1},
                      // 10 and 12 bits a sample, reduced to 8 on the way out.
                      Case{"avif_10bit", "avifenc -l -d 10 {in} {out}", true, 1},
                      Case{"avif_12bit", "avifenc -l -d 12 {in} {out}", false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// avifdec's PNG (8 bits, straight alpha) read back as the source of the comparison.
SourcePicture ReadPng(const std::string& name) {
  const QImage image = QImage(QString::fromStdString((WorkDir() / name).string()))
                           .convertToFormat(QImage::Format_ARGB32);
  return Generate(image.width(), image.height(), [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x];
  });
}

// Lossy pictures, subsampled, as libavif's own decoder shows them.
TEST(AvifFormatTest, LossyPicturesMatchAvifdec) {
  WritePng(Pattern(kWidth, kHeight, true), "lossy");
  for (const char* settings : {"-d 8 -y 420", "-d 10 -y 422", "-d 12 -y 420 -r limited"}) {
    SCOPED_TRACE(settings);
    const Bytes file =
        Encode("avifenc --min 20 --max 40 " + std::string(settings) + " lossy.png lossy.avif",
               "lossy.avif");
    ASSERT_TRUE(RunCommand("avifdec -d 8 lossy.avif lossy_avifdec.png >/dev/null"));
    const SourcePicture reference = ReadPng("lossy_avifdec.png");
    const auto picture = AvifFormat().Decode(file, {});
    ASSERT_TRUE(picture);
    EXPECT_LE(MaxChannelError(picture->pixels, reference), 1);
  }
}

// Every rotation and mirroring, and a crop, as libheif applies them.
TEST(AvifFormatTest, CropRotationAndMirroringAreAppliedAsLibheifDoes) {
  const SourcePicture source = Pattern(kWidth, kHeight, false);
  const std::string png = WritePng(source, "turn").filename();
  const platform::codec::HeifFormat libheif;
  for (const std::string crop : {"", "--crop 4,2,29,17 "}) {
    for (int irot = 0; irot < 4; ++irot) {
      for (int imir = -1; imir < 2; ++imir) {
        const std::string transforms = crop + "--irot " + std::to_string(irot) +
                                       (imir >= 0 ? " --imir " + std::to_string(imir) : "");
        SCOPED_TRACE(transforms);
        const Bytes file =
            Encode("avifenc -l " + transforms + " " + png + " turn.avif", "turn.avif");
        const auto picture = AvifFormat().Decode(file, {});
        const auto reference = libheif.Decode(file, {});
        ASSERT_TRUE(picture);
        ASSERT_TRUE(reference);
        const bool swapped = irot % 2 == 1;
        EXPECT_EQ(picture->pixels.Width(),
                  crop.empty() ? (swapped ? kHeight : kWidth) : (swapped ? 17 : 29));
        ASSERT_EQ(picture->pixels.Width(), reference->pixels.Width());
        ASSERT_EQ(picture->pixels.Height(), reference->pixels.Height());
        for (int y = 0; y < picture->pixels.Height(); ++y)
          for (int x = 0; x < picture->pixels.Width(); ++x)
            ASSERT_EQ(picture->pixels.Row(y)[x], reference->pixels.Row(y)[x]) << x << "," << y;
      }
    }
  }
}

// An AVIF sequence counts its frames, those of its colour track, and shows the first;
// with alpha its auxiliary track is not counted as more.
TEST(AvifFormatTest, ASequenceCountsItsFramesAndShowsTheFirst) {
  const SourcePicture first = Pattern(kWidth, kHeight, false);
  std::string frames = WritePng(first, "seq_0").filename();
  for (int i = 1; i < 5; ++i)
    frames += " " + WritePng(Pattern(kWidth, kHeight, i % 2 == 1), "seq_" + std::to_string(i))
                        .filename()
                        .string();
  for (const char* kind : {"", "--premultiply "}) {
    SCOPED_TRACE(kind);
    const Bytes file = Encode("avifenc -l " + std::string(kind) + frames + " seq.avif", "seq.avif");
    const auto picture = AvifFormat().Decode(file, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frames, 5u);
    EXPECT_LE(MaxChannelError(picture->pixels, first), 1);
  }
}

TEST(AvifFormatTest, AllocationLimitRefusesFromTheHeader) {
  const std::string png = WritePng(Pattern(kWidth, kHeight, true), "limit").filename();
  const Bytes file = Encode("avifenc " + png + " limit.avif", "limit.avif");
  constexpr int64_t kWords = int64_t{kWidth + 3} / 4 * 4 * kHeight * 4;
  constexpr int64_t kPlanes = int64_t{kWidth} * kHeight * 4;
  DecodeOptions options;
  options.maxPixelBytes = kWidth * kHeight * 4 - 1;
  EXPECT_FALSE(AvifFormat().Decode(file, options));
  // The words and both copies of the planes, to the byte.
  options.maxPixelBytes = kWords + 2 * kPlanes - 1;
  EXPECT_FALSE(AvifFormat().Decode(file, options));
  options.maxPixelBytes = kWords + 2 * kPlanes;
  EXPECT_TRUE(AvifFormat().Decode(file, options));
}

// Colours the file describes, an ICC profile or coded primaries and transfer, come out
// in the display's (sRGB here) as Little CMS transforms the same picture's raw words:
// the same file without its colour data, decoded.
TEST(AvifFormatTest, TaggedColoursComeOutAsLittleCmsTransformsThem) {
  WritePng(Pattern(kWidth, kHeight, false), "colours");
  const auto raw = AvifFormat().Decode(Encode("avifenc -l colours.png raw.avif", "raw.avif"), {});
  ASSERT_TRUE(raw);
  const struct {
    std::string tag;
    const char* profile;  // the colours the tag names, as ColorReference makes them
  } cases[] = {
      {"--icc " + WriteProfile("adobe-rgb"), "adobe-rgb"},
      {"--icc " + WriteProfile("prophoto"), "prophoto"},
      {"--icc " + WriteProfile("v4-lut"), "adobe-rgb"},
      {"--cicp 12/13/0", "display-p3"},  // Display P3, in nclx
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const auto picture = AvifFormat().Decode(
        Encode("avifenc -l " + c.tag + " colours.png tagged.avif", "tagged.avif"), {});
    ASSERT_TRUE(picture);
    ExpectLikeLittleCms(picture->pixels, raw->pixels, ProfileBytes(c.profile));
  }
}

// A 12-bit picture in a wide gamut with linear light, by profile or in nclx: its dark
// gradient is converted from libavif's 16-bit samples, before their reduction to 8 bits,
// which would break it into bands.
TEST(AvifFormatTest, DeepColoursAreConvertedBeforeTheirReductionTo8Bits) {
  constexpr int kSide = 64, kRows = 16;
  const std::vector<uint16_t> samples = DarkGradient(kSide, kRows, 3, 12);
  WriteDeepPng(samples, kSide, kRows, 3, "deep", {});
  for (const std::string& tag :
       {"--icc " + WriteProfile("bt2020-linear"), std::string("--cicp 9/8/0")}) {
    SCOPED_TRACE(tag);
    const auto picture = AvifFormat().Decode(
        Encode("avifenc -l -d 12 " + tag + " deep.png deep.avif", "deep.avif"), {});
    ASSERT_TRUE(picture);
    ExpectConvertedBeforeReduction(picture->pixels, samples, 3, ProfileBytes("bt2020-linear"));
  }
}

// libavif's 16-bit R, G, B samples of the whole picture, made at once.
std::vector<uint16_t> LibavifSamples(const Bytes& file) {
  std::vector<uint16_t> samples;
  avifDecoder* decoder = avifDecoderCreate();
  if (avifDecoderSetIOMemory(decoder, file.data(), file.size()) == AVIF_RESULT_OK &&
      avifDecoderParse(decoder) == AVIF_RESULT_OK &&
      avifDecoderNextImage(decoder) == AVIF_RESULT_OK) {
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, decoder->image);
    rgb.depth = 16;
    rgb.format = AVIF_RGB_FORMAT_RGB;
    samples.resize(size_t{rgb.width} * rgb.height * 3);
    rgb.pixels = reinterpret_cast<uint8_t*>(samples.data());
    rgb.rowBytes = rgb.width * 6;
    if (avifImageYUVToRGB(decoder->image, &rgb) != AVIF_RESULT_OK) samples.clear();
  }
  avifDecoderDestroy(decoder);
  return samples;
}

// A lossy 10-bit 4:2:0 picture whose chroma changes every row, tagged: its 16-bit samples,
// made a strip of rows at a time, are those of the whole picture across every strip's
// edges, where chroma is upsampled from the rows beyond.
TEST(AvifFormatTest, DeepColoursAreThoseOfTheWholePicturesSamples) {
  constexpr int kSide = 48, kRows = 300;
  WritePng(Generate(kSide, kRows,
                    [](int x, int y) {
                      return 0xFF000000u | uint32_t((y * 37) % 256) << 16 |
                             uint32_t((x * 11 + y * 5) % 256) << 8 | uint32_t(255 - (y * 23) % 256);
                    }),
           "strips");
  const Bytes file = Encode(
      "avifenc -s 8 -d 10 -y 420 --icc " + WriteProfile("adobe-rgb") + " strips.png strips.avif",
      "strips.avif");
  const auto picture = AvifFormat().Decode(file, {});
  ASSERT_TRUE(picture);
  const PixelBuffer want =
      LcmsTransform16(LibavifSamples(file), kSide, kRows, 3, ProfileBytes("adobe-rgb"));
  ASSERT_FALSE(want.Empty());
  int most = 0;
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kSide; ++x)
      for (const int shift : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>(picture->pixels.Row(y)[x] >> shift & 0xFF) -
                                       static_cast<int>(want.Row(y)[x] >> shift & 0xFF)));
  EXPECT_LE(most, 1);
}

// Untagged, sRGB in nclx or by profile, and colour data that cannot be used (a profile
// cut short, a grey one on a colour picture): the raw words, bit for bit, never a failure.
TEST(AvifFormatTest, SrgbAndUnusableColourDataLeaveTheWordsAsDecoded) {
  const std::vector<uint8_t> adobe = ProfileBytes("adobe-rgb");
  std::ofstream(WorkDir() / "cut.icc", std::ios::binary)
      .write(reinterpret_cast<const char*>(adobe.data()), 200);
  const std::vector<std::string> tags = {"--cicp 1/13/0",
                                         "--cicp 2/2/0",
                                         "--icc " + WriteProfile("srgb"),
                                         "--icc cut.icc",
                                         "--icc " + WriteProfile("grey-2.2"),
                                         "--cicp 7/13/0"};
  for (const bool alpha : {false, true}) {
    WritePng(Pattern(kWidth, kHeight, alpha), "plain");
    const auto raw =
        AvifFormat().Decode(Encode("avifenc -l plain.png plain.avif", "plain.avif"), {});
    ASSERT_TRUE(raw);
    for (const std::string& tag : tags) {
      SCOPED_TRACE(tag + (alpha ? ", with alpha" : ""));
      const auto picture = AvifFormat().Decode(
          Encode("avifenc -l " + tag + " plain.png plain_tagged.avif", "plain_tagged.avif"), {});
      ASSERT_TRUE(picture);
      ASSERT_EQ(picture->pixels.Height(), raw->pixels.Height());
      for (int y = 0; y < raw->pixels.Height(); ++y)
        for (int x = 0; x < raw->pixels.Width(); ++x)
          ASSERT_EQ(picture->pixels.Row(y)[x], raw->pixels.Row(y)[x]) << x << "," << y;
    }
  }
}

// PQ's code values are light up to 10000 cd/m², not levels: reference white (203 cd/m²)
// and what is darker are brought into the display's range, grey staying grey, and
// 1000 cd/m² comes to white; shown as raw levels, each would be off.
TEST(AvifFormatTest, APqPictureIsToneMappedNotShownAsItsCodeValues) {
  const int codes[] = {64, 128, 148, 192};
  WritePng(Generate(16, 4, [&](int x, int) { return 0xFF000000u | codes[x / 4] * 0x010101u; }),
           "pq");
  const auto picture =
      AvifFormat().Decode(Encode("avifenc -l -d 10 --cicp 9/16/0 pq.png pq.avif", "pq.avif"), {});
  ASSERT_TRUE(picture);
  ExpectToneMappedPqLadder(picture->pixels);
}

// With alpha the colours are converted before the background is put under them: the
// background stays as given, the picture's colours come out as Little CMS's, partly
// clear pixels' too.
TEST(AvifFormatTest, TaggedColoursWithAlphaAreConvertedBeforeTheBackground) {
  const SourcePicture source = Pattern(kWidth, kHeight, true);
  WritePng(source, "clear_colours");
  WritePng(Pattern(kWidth, kHeight, false), "opaque_colours");
  const auto opaque =
      AvifFormat().Decode(Encode("avifenc -l opaque_colours.png opaque.avif", "opaque.avif"), {});
  ASSERT_TRUE(opaque);
  const auto want = LcmsTransform(opaque->pixels, ProfileBytes("adobe-rgb"));
  DecodeOptions over;
  over.background = 0x3366CC;
  // Premultiplied in the file, the colours of partly clear pixels are known less closely.
  const struct {
    const char* kind;
    int tolerance;
  } kinds[] = {{"", 3}, {"-p ", 4}};
  for (const auto& [kind, tolerance] : kinds) {
    SCOPED_TRACE(kind);
    const auto picture =
        AvifFormat().Decode(Encode("avifenc -l " + std::string(kind) + "--icc " +
                                       WriteProfile("adobe-rgb") + " clear_colours.png clear.avif",
                                   "clear.avif"),
                            over);
    ASSERT_TRUE(picture);
    EXPECT_LE(ErrorOver(picture->pixels, want, source, *over.background), tolerance);
    EXPECT_GT(ErrorOver(picture->pixels, opaque->pixels, source, *over.background), 10);
  }
}

}  // namespace
}  // namespace codec_test
