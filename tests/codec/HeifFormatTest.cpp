#include "platform/codec/HeifFormat.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "TestPictures.h"
#include "platform/codec/Formats.h"

namespace codec_test {
namespace {

using platform::codec::DecodeOptions;
using platform::codec::HeifFormat;

constexpr int kWidth = 37, kHeight = 23;

// heif-enc's settings for lossless HEVC: 4:4:4, RGB coded as it is (libheif's colour
// conversion still rounds some samples by one).
#define HEIC_LOSSLESS "heif-enc -L -p chroma=444 --matrix_coefficients=0 "

struct Case {
  const char* name;     // also the file's name, with the suffix of the command's format
  const char* command;  // {in} and {out} stand for the PNG written and the file made
  bool alpha;
  bool premultiplied;
  int tolerance;  // over the background one more: both roundings add up
};

// Test names and failure messages show the case's name.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::string Fill(std::string command, const std::string& in, const std::string& out) {
  command.replace(command.find("{in}"), 4, in);
  command.replace(command.find("{out}"), 5, out);
  return command;
}

class HeifLosslessTest : public ::testing::TestWithParam<Case> {};

TEST_P(HeifLosslessTest, DecodesToItsSizeAndPixelsWithAlphaPremultipliedOrOverTheBackground) {
  const Case& c = GetParam();
  const SourcePicture source = Pattern(kWidth, kHeight, c.alpha);
  const std::string png = WritePng(source, c.name).filename();
  const std::string out =
      std::string(c.name) + (std::string(c.command).starts_with("avifenc") ? ".avif" : ".heic");
  const Bytes file = Encode(Fill(c.command, png, out), out);
  ASSERT_FALSE(file.empty());
  const HeifFormat heif;
  ASSERT_EQ(platform::codec::FindFormat(file).unit,
            platform::codec::UnitFor(platform::codec::DecoderUnit::kHeif));

  const auto picture = heif.Decode(file, {});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels.Width(), kWidth);
  EXPECT_EQ(picture->pixels.Height(), kHeight);
  EXPECT_EQ(picture->frames, 1u);
  EXPECT_LE(MaxChannelError(picture->pixels, source), c.tolerance);

  DecodeOptions over;
  over.background = 0x3366CC;
  const auto composited = heif.Decode(file, over);
  ASSERT_TRUE(composited);
  EXPECT_LE(MaxChannelError(composited->pixels, source, over.background), c.tolerance + 1);
  if (c.alpha) {
    // Fully transparent on the left: the background alone; opaque on the right.
    EXPECT_EQ(composited->pixels.Row(5)[0], 0xFF3366CCu);
    EXPECT_EQ(composited->pixels.Row(kHeight - 1)[1], 0xFF3366CCu);
    EXPECT_LE(
        ChannelError(composited->pixels.Row(9)[kWidth - 1], source.At(kWidth - 1, 9), std::nullopt),
        c.tolerance);
  }
}

// AVIF pictures are the AVIF unit's (AvifFormatTest); libheif still reads AV1 images
// in files without the AVIF brand, as the rotation and sequence cases below show.
INSTANTIATE_TEST_SUITE_P(
    Files, HeifLosslessTest,
    ::testing::Values(Case{"heic_rgb", HEIC_LOSSLESS "{in} -o {out}", false, false, 1},
                      Case{"heic_alpha", HEIC_LOSSLESS "{in} -o {out}", true, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeifFormatTest, RotationInTheFileIsAppliedAndTheSidesAreThoseShown) {
  const SourcePicture source = Pattern(kWidth, kHeight, false);
  const std::string png = WritePng(source, "rot").filename();
  // irot turns anticlockwise in quarter turns: 1 is EXIF orientation 8, 3 is 6.
  for (const auto& [irot, orientation] : {std::pair{1, 8}, std::pair{3, 6}}) {
    SCOPED_TRACE(irot);
    const std::string out = "rot" + std::to_string(irot) + ".avif";
    const Bytes file =
        Encode("avifenc -l --irot " + std::to_string(irot) + " " + png + " " + out, out);
    const auto picture = HeifFormat().Decode(file, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels.Width(), kHeight);
    EXPECT_EQ(picture->pixels.Height(), kWidth);
    EXPECT_EQ(MaxChannelError(picture->pixels, Oriented(source, orientation)), 0);
  }
}

TEST(HeifFormatTest, FramesAreTheTopLevelImagesAndThePictureIsThePrimaryOne) {
  const SourcePicture first = Pattern(kWidth, kHeight, false);
  const SourcePicture other = Pattern(kHeight, kWidth, false);
  const std::string a = WritePng(first, "multi_a").filename();
  const std::string b = WritePng(other, "multi_b").filename();
  const Bytes file =
      Encode(std::string(HEIC_LOSSLESS) + a + " " + b + " " + b + " -o multi.heic", "multi.heic");
  const auto picture = HeifFormat().Decode(file, {});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->frames, 3u);
  EXPECT_LE(MaxChannelError(picture->pixels, first), 1);
}

// An AVIF sequence counts its frames, those of its picture track, and shows the first;
// with alpha its auxiliary track is not counted as more. Cut inside its track boxes, it
// counts what its still image gives.
TEST(HeifFormatTest, AnAvifSequenceCountsItsFramesAndShowsTheFirst) {
  const SourcePicture first = Pattern(kWidth, kHeight, false);
  std::string frames = WritePng(first, "seq_0").filename();
  for (int i = 1; i < 5; ++i)
    frames += " " + WritePng(Pattern(kWidth, kHeight, i % 2 == 1), "seq_" + std::to_string(i))
                        .filename()
                        .string();
  for (const char* kind : {"", "--premultiply "}) {
    SCOPED_TRACE(kind);
    const Bytes file = Encode("avifenc -l " + std::string(kind) + frames + " seq.avif", "seq.avif");
    const auto picture = HeifFormat().Decode(file, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frames, 5u);
    EXPECT_LE(MaxChannelError(picture->pixels, first), 1);
  }
  const std::string still = WritePng(first, "still").filename();
  const auto one =
      HeifFormat().Decode(Encode("avifenc -l " + still + " still.avif", "still.avif"), {});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->frames, 1u);
}

TEST(HeifFormatTest, AllocationLimitRefusesFromTheHeader) {
  const std::string png = WritePng(Pattern(kWidth, kHeight, true), "limit").filename();
  const Bytes avif = Encode("avifenc " + png + " limit.avif", "limit.avif");
  const Bytes heic = Encode("heif-enc " + png + " -o limit.heic", "limit.heic");
  for (const Bytes* file : {&avif, &heic}) {
    DecodeOptions options;
    options.maxPixelBytes = kWidth * kHeight * 4 - 1;
    EXPECT_FALSE(HeifFormat().Decode(*file, options));
    // With room for the decode's planes and copies (FormatBudgetTest).
    options.maxPixelBytes = kWidth * kHeight * 4 * 3;
    EXPECT_TRUE(HeifFormat().Decode(*file, options));
  }
  // A side over what the limit could ever allow is refused while the boxes are read.
  const Bytes wide =
      Encode("convert -size 3000x2 xc:red wide.png && avifenc wide.png wide.avif", "wide.avif");
  DecodeOptions options;
  options.maxPixelBytes = 2000 * 4;
  EXPECT_FALSE(HeifFormat().Decode(wide, options));
  EXPECT_TRUE(HeifFormat().Decode(wide, {}));
}

}  // namespace
}  // namespace codec_test
