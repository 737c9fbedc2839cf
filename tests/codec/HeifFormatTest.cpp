#include "platform/codec/HeifFormat.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include <cstdlib>
#include <ostream>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ColorReference.h"
#include "TestPictures.h"
#include "platform/codec/Formats.h"
#include "platform/codec/HevcPictureSize.h"

namespace codec_test {
namespace {

using platform::codec::DecodeOptions;
using platform::codec::HeifFormat;
using platform::codec::PixelBuffer;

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

  ExpectLosslessDecode(heif, file, source, c.tolerance);
}

// AVIF pictures are the AVIF unit's (AvifFormatTest); libheif still reads AV1 images
// in files without the AVIF brand, as the rotation and sequence cases below show.
INSTANTIATE_TEST_SUITE_P(
    Files, HeifLosslessTest,
    ::testing::Values(Case{"heic_rgb", HEIC_LOSSLESS "{in} -o {out}", false, false, 1},
                      Case{"heic_alpha", HEIC_LOSSLESS "{in} -o {out}", true, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// heif-convert's picture of `file` (in WorkDir()), straight, read back from its PNG.
SourcePicture HeifConvert(const std::string& file) {
  if (!RunCommand("heif-convert " + file + " " + file + ".png && convert " + file +
                  ".png -alpha on -depth 8 pam:" + file + ".pam"))
    return {};
  return ReadPam(ReadBytes(WorkDir() / (file + ".pam")));
}

struct Kind {
  const char* name;
  std::string command;  // writes `file` in WorkDir()
  std::string file;
};

// The kinds of HEIC that cameras and encoders write, each decoded as heif-convert
// decodes it: single images of each chroma subsampling, with alpha and with the
// colour description in the stream alone; grids of tiles, the edge tiles cropped, with
// and without an alpha grid; and a picture large enough to be decoded on several
// threads.
TEST(HeifFormatTest, DecodesEveryKindAsHeifConvertDoes) {
  if (std::system("command -v heif-convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "heif-convert (libheif-examples) is missing";
  const std::string opaque = WritePng(Pattern(kWidth, kHeight, false), "kinds").filename();
  const std::string clear = WritePng(Pattern(kWidth, kHeight, true), "kinds_alpha").filename();
  // Tiles of 64 (the least libheif's encoder codes) over 150 x 90: 3 x 2, cropped.
  const std::string tiled = WritePng(Pattern(150, 90, false), "kinds_tiled").filename();
  const std::string tiledClear = WritePng(Pattern(150, 90, true), "kinds_tiled_alpha").filename();
  const std::string grid = "'" IMAGEVCL_MAKE_HEIC_GRID "' ";
  const Kind kinds[] = {
      {"4:2:0", "heif-enc -q 70 -p chroma=420 " + opaque + " -o k420.heic", "k420.heic"},
      {"4:2:2", "heif-enc -q 70 -p chroma=422 " + opaque + " -o k422.heic", "k422.heic"},
      {"4:4:4 with alpha", "heif-enc -q 70 -p chroma=444 " + clear + " -o k444.heic", "k444.heic"},
      // BT.709 said only in the HEVC stream: libheif converts by it.
      {"colours described by the stream",
       "heif-enc -q 70 -p x265:colormatrix=bt709 " + opaque + " -o vui.heic", "vui.heic"},
      {"grid", grid + tiled + " grid.heic 64", "grid.heic"},
      {"grid with alpha", grid + tiledClear + " grid_alpha.heic 64", "grid_alpha.heic"},
      {"large",
       "convert -seed 7 -size 1280x1024 plasma:fractal -depth 8 large.png && heif-enc -q 60 "
       "-p chroma=420 large.png -o large.heic",
       "large.heic"},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const Bytes body = Encode(kind.command, kind.file);
    ASSERT_FALSE(body.empty());
    const SourcePicture expected = HeifConvert(kind.file);
    ASSERT_GT(expected.width, 0);
    const auto picture = HeifFormat().Decode(body, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frames, 1u);
    EXPECT_LE(MaxChannelError(picture->pixels, expected), 1);
    DecodeOptions over;
    over.background = 0x3366CC;
    const auto composited = HeifFormat().Decode(body, over);
    ASSERT_TRUE(composited);
    EXPECT_LE(MaxChannelError(composited->pixels, expected, over.background), 2);
  }
}

// The NAL units of the first hvcC box in a file: its parameter sets.
std::vector<Bytes> ParameterSets(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  const size_t at = text.find("hvcC");
  std::vector<Bytes> units;
  if (at == std::string::npos) return units;
  size_t p = at + 4 + 22;  // the configuration's fixed fields
  if (p >= file.size()) return units;
  const int arrays = file[p++];
  for (int a = 0; a < arrays && p + 3 <= file.size(); ++a) {
    const int count = file[p + 1] << 8 | file[p + 2];
    p += 3;
    for (int n = 0; n < count && p + 2 <= file.size(); ++n) {
      const size_t length = size_t{file[p]} << 8 | file[p + 1];
      p += 2;
      if (p + length > file.size()) return units;
      units.emplace_back(file.begin() + static_cast<long>(p),
                         file.begin() + static_cast<long>(p + length));
      p += length;
    }
  }
  return units;
}

// The coded size from the sequence parameter set; the other parameter sets, and one cut
// short, give none.
TEST(HevcPictureSizeTest, ReadsTheCodedSizeFromTheSequenceParameterSet) {
  struct Size {
    int width, height;
    uint32_t codedWidth, codedHeight;
  };
  // x265 codes whole 8 x 8 blocks, and libheif's encoder at least 64 x 64.
  for (const Size size : {Size{100, 60, 104, 64}, Size{1280, 1024, 1280, 1024}}) {
    SCOPED_TRACE(size.width);
    const std::string name = "sps" + std::to_string(size.width);
    const Bytes file =
        Encode("convert -size " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                   " gradient: " + name + ".png && heif-enc " + name + ".png -o " + name + ".heic",
               name + ".heic");
    const std::vector<Bytes> units = ParameterSets(file);
    ASSERT_EQ(units.size(), 3u);  // video, sequence and picture parameter sets
    int found = 0;
    for (const Bytes& unit : units) {
      const auto coded = platform::codec::HevcPictureSize(unit);
      if ((unit[0] >> 1 & 0x3F) != 33) {
        EXPECT_FALSE(coded);
        continue;
      }
      ++found;
      ASSERT_TRUE(coded);
      EXPECT_EQ(coded->width, size.codedWidth);
      EXPECT_EQ(coded->height, size.codedHeight);
      for (size_t cut = 0; cut < 15; ++cut)  // the size comes after 15 bytes
        EXPECT_FALSE(platform::codec::HevcPictureSize(std::span(unit).first(cut))) << cut;
    }
    EXPECT_EQ(found, 1);
  }
}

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
    // With room for the decode's planes and copies (FormatBudgetTest), and the two
    // copies of the coded data that libheif and the decoder hold.
    options.maxPixelBytes = kWidth * kHeight * 4 * 3 + 2 * static_cast<int64_t>(file->size());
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

// Colours the file describes in an ICC profile (prof) come out in the display's (sRGB here) as
// Little CMS transforms the same picture's raw words (the same picture without its colour data,
// decoded); 8-bit pictures and deeper ones, which libheif reduces, alike.
TEST(HeifFormatTest, TaggedColoursComeOutAsLittleCmsTransformsThem) {
  WritePng(Pattern(kWidth, kHeight, false), "colours");
  const struct {
    std::string tag;      // made of colours.png: the PNG and heif-enc's settings
    const char* profile;  // the colours the tag names, as ColorReference makes them
  } cases[] = {
      {"convert colours.png -profile " + WriteProfile("adobe-rgb") + " tagged.png &&", "adobe-rgb"},
      {"convert colours.png -profile " + WriteProfile("prophoto") + " tagged.png &&", "prophoto"},

  };
  for (const char* depth : {"", "-b 10 "}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.tag + depth);
      const std::string enc = std::string(HEIC_LOSSLESS) + depth;
      std::string command = c.tag;
      if (const size_t at = command.find("{enc}"); at != std::string::npos)
        command.replace(at, 5, enc);
      else
        command += " " + enc;
      const auto picture =
          HeifFormat().Decode(Encode(command + " tagged.png -o tagged.heic", "tagged.heic"), {});
      const auto raw = HeifFormat().Decode(Encode(enc + "colours.png -o raw.heic", "raw.heic"), {});
      ASSERT_TRUE(picture);
      ASSERT_TRUE(raw);
      ExpectLikeLittleCms(picture->pixels, raw->pixels, ProfileBytes(c.profile));
    }
  }
}

// libheif's R, G, B samples of the primary image at its own depth, widened to 16 bits:
// what the picture holds once decoded (its lossless coding still moves some colours by
// a level of its depth, which so dark and linear is several of sRGB's).
std::vector<uint16_t> LibheifSamples(const Bytes& file) {
  std::vector<uint16_t> samples;
  heif_context* context = heif_context_alloc();
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code ==
          heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
      heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RRGGBB_LE,
                        nullptr)
              .code == heif_error_Ok) {
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    const uint32_t top =
        (1u << heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved)) - 1;
    for (int y = 0; y < height; ++y)
      for (int i = 0; i < width * 3; ++i) {
        const uint8_t* at = plane + static_cast<size_t>(y) * stride + 2 * i;
        const uint32_t v = at[0] | uint32_t{at[1]} << 8;
        samples.push_back(static_cast<uint16_t>((v * 65535 + top / 2) / top));
      }
  }
  heif_image_release(image);
  heif_image_handle_release(handle);
  heif_context_free(context);
  return samples;
}

// A 10- or 12-bit picture in a wide gamut with linear light: its dark gradient is
// converted from libheif's 16-bit samples, before their reduction to 8 bits, which would
// break it into bands.
TEST(HeifFormatTest, DeepColoursAreConvertedBeforeTheirReductionTo8Bits) {
  constexpr int kSide = 64, kRows = 16;
  for (const int bits : {10, 12}) {
    SCOPED_TRACE(bits);
    WriteDeepPng(DarkGradient(kSide, kRows, 3, bits), kSide, kRows, 3, "deep",
                 ProfileBytes("bt2020-linear"));
    const Bytes file =
        Encode(HEIC_LOSSLESS "-b " + std::to_string(bits) + " deep.png -o deep.heic", "deep.heic");
    const auto picture = HeifFormat().Decode(file, {});
    ASSERT_TRUE(picture);
    ExpectConvertedBeforeReduction(picture->pixels, LibheifSamples(file), 3,
                                   ProfileBytes("bt2020-linear"));
  }
}

// A tagged deeper picture in Y'CbCr, over the subsamplings, ranges and depths heif-enc
// writes, whose chroma changes from pixel to pixel and row to row: its colours are those of
// libheif's own interleaved samples of the same file, converted by Little CMS, to within one
// level.
TEST(HeifFormatTest, DeepYcbcrColoursAreThoseOfLibheifsSamples) {
  constexpr int kSide = 45, kRows = 33;
  std::vector<uint16_t> samples;
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kSide; ++x)
      for (const int v :
           {(y * 37 + x * 3) % 256, (x * 11 + y * 5) % 256, 255 - (y * 23 + x * 29) % 256})
        samples.push_back(static_cast<uint16_t>(v * 257));
  WriteDeepPng(samples, kSide, kRows, 3, "ycbcr", ProfileBytes("adobe-rgb"));
  for (const char* chroma : {"420", "422", "444"})
    for (const int range : {1, 0})
      for (const int matrix : {6, 9})
        for (const int bits : {10, 12}) {
          const std::string options =
              std::string("-p chroma=") + chroma + " --full_range_flag=" + std::to_string(range) +
              " --matrix_coefficients=" + std::to_string(matrix) + " -b " + std::to_string(bits);
          SCOPED_TRACE(options);
          const Bytes file =
              Encode("heif-enc -q 90 " + options + " ycbcr.png -o ycbcr.heic", "ycbcr.heic");
          const auto picture = HeifFormat().Decode(file, {});
          ASSERT_TRUE(picture);
          const PixelBuffer want =
              LcmsTransform16(LibheifSamples(file), kSide, kRows, 3, ProfileBytes("adobe-rgb"));
          ASSERT_FALSE(want.Empty());
          int most = 0;
          for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kSide; ++x)
              for (const int shift : {0, 8, 16})
                most = std::max(
                    most, std::abs(static_cast<int>(picture->pixels.Row(y)[x] >> shift & 0xFF) -
                                   static_cast<int>(want.Row(y)[x] >> shift & 0xFF)));
          EXPECT_LE(most, 1);
        }
}

// `picture`'s colours coded by libheif at 8 bits, or at `bits` from the 8-bit levels
// widened, with the colour data given, which heif-enc would check first: the bytes of a
// raw profile (prof) unless empty, nclx code points (full range, BT.601's matrix) unless
// 0. Empty when libheif refuses.
Bytes EncodeWithColours(const SourcePicture& picture, int bits, const std::vector<uint8_t>& icc,
                        int primaries, int transfer) {
  heif_init(nullptr);  // counted: the unit's own stays
  Bytes file;
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  heif_encoding_options* options = heif_encoding_options_alloc();
  const int width = picture.width, height = picture.height;
  const bool deep = bits > 8;
  if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
          heif_error_Ok &&
      heif_image_create(width, height, heif_colorspace_RGB,
                        deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB,
                        &image)
              .code == heif_error_Ok &&
      heif_image_add_plane(image, heif_channel_interleaved, width, height, deep ? bits : 8).code ==
          heif_error_Ok) {
    heif_encoder_set_lossy_quality(encoder, 90);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const uint32_t top = (1u << bits) - 1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          const uint32_t level = picture.At(x, y) >> (16 - 8 * c) & 0xFF;
          uint8_t* at = plane + static_cast<size_t>(y) * stride + (deep ? 6 : 3) * x;
          if (!deep) {
            at[c] = static_cast<uint8_t>(level);
            continue;
          }
          const uint32_t v = (level * top + 127) / 255;
          at[2 * c] = static_cast<uint8_t>(v);
          at[2 * c + 1] = static_cast<uint8_t>(v >> 8);
        }
    if (!icc.empty()) heif_image_set_raw_color_profile(image, "prof", icc.data(), icc.size());
    if (primaries != 0) {
      // Set directly: libheif's setters refuse code points it does not know.
      nclx->color_primaries = static_cast<heif_color_primaries>(primaries);
      nclx->transfer_characteristics = static_cast<heif_transfer_characteristics>(transfer);
      nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
      nclx->full_range_flag = 1;
      heif_image_set_nclx_color_profile(image, nclx);
      // libheif leaves nclx out unless it is asked for.
      options->output_nclx_profile = nclx;
      options->macOS_compatibility_workaround_no_nclx_profile = 0;
    }
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* out) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), bytes, bytes + size);
      return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    if (heif_context_encode_image(context, image, encoder, options, nullptr).code !=
            heif_error_Ok ||
        heif_context_write(context, &writer, &file).code != heif_error_Ok)
      file.clear();
  }
  heif_encoding_options_free(options);
  heif_nclx_color_profile_free(nclx);
  heif_image_release(image);
  if (encoder != nullptr) heif_encoder_release(encoder);
  heif_context_free(context);
  return file;
}

// The file's nclx box given other primaries and transfer, which libheif will not
// write: false when it has none.
bool RewriteNclx(Bytes& file, int primaries, int transfer) {
  static constexpr uint8_t kBox[] = {'c', 'o', 'l', 'r', 'n', 'c', 'l', 'x'};
  const auto at = std::search(file.begin(), file.end(), std::begin(kBox), std::end(kBox));
  if (file.end() - at < 12) return false;
  at[8] = static_cast<uint8_t>(primaries >> 8), at[9] = static_cast<uint8_t>(primaries);
  at[10] = static_cast<uint8_t>(transfer >> 8), at[11] = static_cast<uint8_t>(transfer);
  return true;
}

// What a file's primary image carries: its raw profile's size and its nclx primaries
// and transfer (0 without).
std::array<size_t, 3> CarriedColours(const Bytes& file) {
  std::array<size_t, 3> carried{};
  heif_context* context = heif_context_alloc();
  heif_image_handle* handle = nullptr;
  if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code ==
          heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
    carried[0] = heif_image_handle_get_raw_color_profile_size(handle);
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok) {
      carried[1] = nclx->color_primaries;
      carried[2] = nclx->transfer_characteristics;
    }
    heif_nclx_color_profile_free(nclx);
  }
  heif_image_handle_release(handle);
  heif_context_free(context);
  return carried;
}

// Colour data that cannot be used (a profile cut short, a grey one on a colour picture,
// nclx code points not drawn here or past H.273's), 8-bit and deeper: the words of the
// same picture without it (or with sRGB's code points), bit for bit.
TEST(HeifFormatTest, UnusableColourDataLeavesTheWordsAsDecoded) {
  const SourcePicture picture = Pattern(kWidth, kHeight, false);
  std::vector<uint8_t> cut = ProfileBytes("adobe-rgb");
  cut.resize(200);
  const struct {
    const char* name;
    std::vector<uint8_t> icc;
    int primaries, transfer;
    bool rewritten;  // coded as SMPTE 240M's and rewritten to these
  } cases[] = {
      {"a profile cut short", cut, 0, 0, false},
      {"a grey profile", ProfileBytes("grey-2.2"), 0, 0, false},
      {"SMPTE 240M's primaries", {}, 7, 13, false},
      {"code points past H.273's", {}, 99, 99, true},
  };
  for (const int bits : {8, 10}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + " bits");
      // The same coding without colour data, or with sRGB's code points.
      const Bytes plain = EncodeWithColours(picture, bits, {}, c.primaries != 0 ? 1 : 0, 13);
      Bytes tagged = c.rewritten ? EncodeWithColours(picture, bits, {}, 7, 13)
                                 : EncodeWithColours(picture, bits, c.icc, c.primaries, c.transfer);
      ASSERT_FALSE(plain.empty());
      ASSERT_FALSE(tagged.empty());
      // The file carries the data: libheif hands it over, or (past H.273) the box holds
      // what libheif refuses to read.
      const std::array<size_t, 3> carried = CarriedColours(tagged);
      EXPECT_EQ(carried[0], c.icc.size());
      if (c.rewritten) {
        ASSERT_TRUE(RewriteNclx(tagged, c.primaries, c.transfer));
      } else if (c.primaries != 0) {
        EXPECT_EQ(carried[1], size_t(c.primaries));
        EXPECT_EQ(carried[2], size_t(c.transfer));
      }
      const auto raw = HeifFormat().Decode(plain, {});
      const auto got = HeifFormat().Decode(tagged, {});
      ASSERT_TRUE(raw);
      ASSERT_TRUE(got);
      ASSERT_EQ(got->pixels.Height(), raw->pixels.Height());
      for (int y = 0; y < raw->pixels.Height(); ++y)
        for (int x = 0; x < raw->pixels.Width(); ++x)
          ASSERT_EQ(got->pixels.Row(y)[x], raw->pixels.Row(y)[x]) << x << "," << y;
    }
  }
}

// libheif's own reduction of the primary image to 8-bit interleaved R, G, B, as opaque
// words: what a deeper picture without colours to convert showed as.
std::vector<uint32_t> LibheifWords(const Bytes& file) {
  std::vector<uint32_t> words;
  heif_context* context = heif_context_alloc();
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  heif_decoding_options* options = heif_decoding_options_alloc();
  options->convert_hdr_to_8bit = 1;
  if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code ==
          heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
      heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options)
              .code == heif_error_Ok &&
      heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) == 8) {
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* at = plane + static_cast<size_t>(y) * stride + 3 * x;
        words.push_back(0xFF000000u | uint32_t{at[0]} << 16 | uint32_t{at[1]} << 8 | at[2]);
      }
  }
  heif_image_release(image);
  heif_decoding_options_free(options);
  heif_image_handle_release(handle);
  heif_context_free(context);
  return words;
}

// An opaque deeper picture with no colours to convert, untagged or said to be sRGB, over
// the subsamplings, ranges and depths heif-enc writes: its words are libheif's own 8-bit
// interleaved samples of the same file, bit for bit, over every code of its depth.
TEST(HeifFormatTest, DeepPicturesWithoutConversionAreLibheifsOwn8BitSamples) {
  constexpr int kSide = 256, kRows = 320;
  // Noise, which lossy coding keeps spread over every code.
  std::minstd_rand random(7);
  std::vector<uint16_t> samples(size_t{kSide} * kRows * 3);
  for (uint16_t& sample : samples) sample = static_cast<uint16_t>(random());
  WriteDeepPng(samples, kSide, kRows, 3, "reduced", {});
  SourcePicture noise8;  // the same noise at 8 bits, for libheif's encoder
  noise8.width = kSide;
  noise8.height = kRows;
  for (size_t i = 0; i < samples.size(); i += 3) {
    const auto top = [&](size_t at) { return static_cast<uint32_t>(samples[at]) >> 8; };
    noise8.pixels.push_back(0xFF000000u | top(i) << 16 | top(i + 1) << 8 | top(i + 2));
  }
  struct File {
    std::string name;
    Bytes body;
    int bits;
  };
  std::vector<File> files;
  for (const char* chroma : {"420", "422", "444"})
    for (const int range : {1, 0})
      for (const int bits : {10, 12}) {
        const std::string options = std::string("-p chroma=") + chroma +
                                    " --full_range_flag=" + std::to_string(range) + " -b " +
                                    std::to_string(bits);
        files.push_back(
            {options,
             Encode("heif-enc -q 90 " + options + " reduced.png -o reduced.heic", "reduced.heic"),
             bits});
      }
  // heif-enc writes no nclx box; libheif's encoder writes sRGB's code points.
  for (const int bits : {10, 12}) {
    files.push_back({"sRGB's code points, " + std::to_string(bits) + " bits",
                     EncodeWithColours(noise8, bits, {}, 1, 13), bits});
    const std::array<size_t, 3> carried = CarriedColours(files.back().body);
    EXPECT_EQ(carried[1], 1u);
    EXPECT_EQ(carried[2], 13u);
  }
  for (const File& file : files) {
    SCOPED_TRACE(file.name);
    ASSERT_FALSE(file.body.empty());
    // Every code of the depth is there to be reduced.
    const std::vector<uint16_t> deep = LibheifSamples(file.body);
    EXPECT_EQ(std::set<uint16_t>(deep.begin(), deep.end()).size(), size_t{1} << file.bits);
    const std::vector<uint32_t> want = LibheifWords(file.body);
    ASSERT_EQ(want.size(), size_t{kSide} * kRows);
    const auto picture = HeifFormat().Decode(file.body, {});
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->pixels.Width(), kSide);
    ASSERT_EQ(picture->pixels.Height(), kRows);
    int wrong = 0;
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kSide; ++x)
        wrong += picture->pixels.Row(y)[x] != want[static_cast<size_t>(y) * kSide + x];
    EXPECT_EQ(wrong, 0);
  }
}

// heif-enc writes no nclx box: the grid maker's tiles carry one, and the grid with them.
// Display P3 comes out as Little CMS transforms the same grid without its description.
TEST(HeifFormatTest, CodedPrimariesAndTransferComeOutAsLittleCmsTransformsThem) {
  WritePng(Pattern(150, 90, false), "coded");
  const std::string grid = "'" IMAGEVCL_MAKE_HEIC_GRID "' coded.png ";
  const auto raw = HeifFormat().Decode(Encode(grid + "raw_coded.heic 64 90", "raw_coded.heic"), {});
  ASSERT_TRUE(raw);
  const auto picture =
      HeifFormat().Decode(Encode(grid + "coded.heic 64 90 12 13", "coded.heic"), {});
  ASSERT_TRUE(picture);
  const auto want = LcmsTransform(raw->pixels, ProfileBytes("display-p3"));
  const DeltaE error = DeltaE2000(picture->pixels, want);
  EXPECT_LE(error.mean, 1);
  EXPECT_LE(error.p99, 3);
  EXPECT_GT(DeltaE2000(raw->pixels, want).mean, 2);
}

// sRGB's profile on an sRGB display: the words as decoded without it, bit for bit.
TEST(HeifFormatTest, SrgbsProfileLeavesTheWordsAsDecoded) {
  const std::string tag =
      "convert plain.png -profile " + WriteProfile("srgb") + " tagged.png && " HEIC_LOSSLESS;
  for (const bool alpha : {false, true}) {
    WritePng(Pattern(kWidth, kHeight, alpha), "plain");
    const auto raw =
        HeifFormat().Decode(Encode(HEIC_LOSSLESS "plain.png -o plain.heic", "plain.heic"), {});
    ASSERT_TRUE(raw);
    SCOPED_TRACE(alpha ? "with alpha" : "opaque");
    const auto picture =
        HeifFormat().Decode(Encode(tag + " tagged.png -o tagged.heic", "tagged.heic"), {});
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->pixels.Height(), raw->pixels.Height());
    for (int y = 0; y < raw->pixels.Height(); ++y)
      for (int x = 0; x < raw->pixels.Width(); ++x)
        ASSERT_EQ(picture->pixels.Row(y)[x], raw->pixels.Row(y)[x]) << x << "," << y;
  }
}

// With alpha the colours are converted before the background is put under them, by
// the 8-bit planes and the deeper interleaved rows alike: the background stays as given,
// the picture's colours come out as Little CMS's.
TEST(HeifFormatTest, TaggedColoursWithAlphaAreConvertedBeforeTheBackground) {
  const SourcePicture source = Pattern(kWidth, kHeight, true);
  WritePng(source, "clear_colours");
  WritePng(Pattern(kWidth, kHeight, false), "opaque_colours");
  RunCommand("convert clear_colours.png -profile " + WriteProfile("adobe-rgb") +
             " clear_tagged.png");
  for (const char* depth : {"", "-b 10 "}) {
    SCOPED_TRACE(depth);
    const std::string enc = std::string(HEIC_LOSSLESS) + depth;
    const auto opaque =
        HeifFormat().Decode(Encode(enc + "opaque_colours.png -o opaque.heic", "opaque.heic"), {});
    ASSERT_TRUE(opaque);
    const auto want = LcmsTransform(opaque->pixels, ProfileBytes("adobe-rgb"));
    DecodeOptions over;
    over.background = 0x3366CC;
    const auto picture =
        HeifFormat().Decode(Encode(enc + "clear_tagged.png -o clear.heic", "clear.heic"), over);
    ASSERT_TRUE(picture);
    EXPECT_LE(ErrorOver(picture->pixels, want, source, *over.background), 3);
    EXPECT_GT(ErrorOver(picture->pixels, opaque->pixels, source, *over.background), 10);
  }
}

}  // namespace
}  // namespace codec_test
