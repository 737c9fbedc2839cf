// The JPEG unit against djpeg, libjpeg-turbo's own decoder, on the kinds of JPEG
// cjpeg writes: the same samples, bit for bit, turned as the EXIF orientation says.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

// jpeglib.h wants FILE and size_t declared before it.
#include <jpeglib.h>

#include "ColorReference.h"
#include "SlowJpeg.h"
#include "TestPictures.h"
#include "platform/codec/JpegFormat.h"
#include "platform/codec/Orientation.h"

namespace codec_test {
namespace {

using platform::codec::DecodeOptions;
using platform::codec::JpegFormat;
using platform::codec::PixelBuffer;

constexpr int kWidth = 61, kHeight = 37;  // no multiple of a block, so edges are cut

// djpeg's picture of `jpeg` as opaque words, from the PPM (or PGM) it writes.
PixelBuffer Djpeg(const std::string& jpeg, const std::string& options = "") {
  const Bytes pnm =
      Encode("djpeg -pnm " + options + " " + jpeg + " > " + jpeg + ".pnm", jpeg + ".pnm");
  int width = 0, height = 0, maxValue = 0, read = 0;
  char kind = 0;
  const std::string text(pnm.begin(), pnm.begin() + std::min<size_t>(pnm.size(), 64));
  if (std::sscanf(text.c_str(), "P%c %d %d %d%n", &kind, &width, &height, &maxValue, &read) != 4 ||
      maxValue != 255)
    return {};
  const int channels = kind == '6' ? 3 : 1;
  const uint8_t* at = pnm.data() + read + 1;
  if (pnm.size() < static_cast<size_t>(read + 1) + size_t(width) * height * channels) return {};
  PixelBuffer pixels = PixelBuffer::Allocate(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, at += channels) {
      const uint32_t r = at[0], g = at[channels / 2], b = at[channels - 1];
      pixels.Row(y)[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return pixels;
}

// The first pixel where the two differ, or empty when they are the same.
std::string Difference(const PixelBuffer& got, const PixelBuffer& want) {
  if (got.Width() != want.Width() || got.Height() != want.Height())
    return std::to_string(got.Width()) + "x" + std::to_string(got.Height()) + " against " +
           std::to_string(want.Width()) + "x" + std::to_string(want.Height());
  for (int y = 0; y < got.Height(); ++y)
    for (int x = 0; x < got.Width(); ++x)
      if (got.Row(y)[x] != want.Row(y)[x]) {
        char line[96];
        std::snprintf(line, sizeof line, "at %d,%d: %08X against %08X", x, y, got.Row(y)[x],
                      want.Row(y)[x]);
        return line;
      }
  return "";
}

// Every kind cjpeg writes decodes to djpeg's samples exactly.
TEST(JpegFormatTest, EachKindDecodesToDjpegsSamples) {
  const std::string png = WritePng(Pattern(kWidth, kHeight, false), "kinds").filename();
  ASSERT_TRUE(RunCommand("convert " + png + " kinds.ppm"));
  const struct {
    const char* name;
    const char* options;
  } kinds[] = {
      {"4:2:0", "-sample 2x2"},
      {"4:2:2", "-sample 2x1"},
      {"4:4:4", "-sample 1x1"},
      {"grey", "-grayscale"},
      {"progressive", "-progressive"},
      {"restart markers", "-restart 1B"},
      {"arithmetic coded", "-arithmetic"},
      {"optimized Huffman, 4:1:1", "-optimize -sample 4x1"},
  };
  const JpegFormat unit;
  int n = 0;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string file = "kind" + std::to_string(n++) + ".jpg";
    const Bytes body = Encode(
        "cjpeg -quality 85 " + std::string(kind.options) + " -outfile " + file + " kinds.ppm",
        file);
    const auto picture = unit.Decode(body, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frames, 1u);
    EXPECT_EQ(Difference(picture->pixels, Djpeg(file)), "");
  }
}

// Each EXIF orientation turns djpeg's samples the way the orientation says.
TEST(JpegFormatTest, EveryExifOrientationTurnsThePicture) {
  const std::string png = WritePng(Pattern(kWidth, kHeight, false), "turned").filename();
  ASSERT_TRUE(RunCommand("convert " + png +
                         " turned.ppm && cjpeg -sample 1x1 -outfile turned.jpg "
                         "turned.ppm"));
  const JpegFormat unit;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string file = "turned" + std::to_string(orientation) + ".jpg";
    const Bytes body =
        Encode("cp turned.jpg " + file + " && exiftool -q -overwrite_original -n -Orientation=" +
                   std::to_string(orientation) + " " + file,
               file);
    const auto picture = unit.Decode(body, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(
        Difference(picture->pixels, platform::codec::Orient(Djpeg("turned.jpg"), orientation)), "");
  }
}

// A JPEG written by libjpeg itself from samples of `components` a pixel in `given`,
// stored as `stored`, with an ICC profile when one is given (split over as many APP2
// markers as it needs): the kinds cjpeg cannot write.
Bytes WriteJpeg(const std::vector<JSAMPLE>& samples, int width, int height, int components,
                J_COLOR_SPACE given, J_COLOR_SPACE stored, const std::vector<uint8_t>& icc = {},
                bool progressive = false) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = given;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, stored);  // CMYK and YCCK with Adobe's marker
  jpeg_set_quality(&c, 100, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  if (!icc.empty()) jpeg_write_icc_profile(&c, icc.data(), static_cast<unsigned>(icc.size()));
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&samples[size_t{c.next_scanline} * width * components]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes body(out, out + outSize);
  std::free(out);
  return body;
}

// Smooth colours over the whole cube, as a photo has them.
std::vector<JSAMPLE> Photo(int width, int height, int components) {
  std::vector<JSAMPLE> samples(size_t{static_cast<size_t>(components)} * width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      JSAMPLE* p = &samples[(static_cast<size_t>(y) * width + x) * components];
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      const double c[4] = {u, v, 0.5 + 0.5 * std::sin(6 * (u + v)), 0.6 + 0.3 * u * v};
      for (int i = 0; i < components; ++i) p[i] = static_cast<JSAMPLE>(255 * c[i]);
    }
  return samples;
}

std::string Describe(const codec_test::DeltaE& e) {
  return "mean " + std::to_string(e.mean) + ", 99th percentile " + std::to_string(e.p99);
}

// A picture with an embedded profile shows in the display's colours: within a CIEDE2000
// of 1 on average and 3 at the 99th percentile of Little CMS's own transform of its raw
// samples (the same file's samples without the profile), for matrix and LUT profiles, a
// grey one, one split over several markers, and a display of its own; an sRGB one on an
// sRGB display is left bit for bit as it is.
TEST(JpegFormatTest, EmbeddedProfilesShowInTheDisplaysColours) {
  constexpr int kW = 96, kH = 64;
  const struct {
    const char* profile;
    const char* display;  // empty: sRGB
    bool grey;
  } cases[] = {
      {"adobe-rgb", "", false},     {"prophoto", "", false},
      {"display-p3", "", false},    {"v4-lut", "", false},
      {"swapped", "", false},       {"grey-2.2", "", true},
      {"srgb", "adobe-rgb", false}, {"display-p3", "prophoto", false},
      {"srgb", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " on " + (*c.display ? c.display : "sRGB"));
    const std::vector<uint8_t> icc = codec_test::ProfileBytes(c.profile);
    ASSERT_FALSE(icc.empty());
    const std::vector<JSAMPLE> samples = Photo(kW, kH, c.grey ? 1 : 3);
    const J_COLOR_SPACE space = c.grey ? JCS_GRAYSCALE : JCS_RGB;
    const int components = c.grey ? 1 : 3;
    const Bytes tagged =
        WriteJpeg(samples, kW, kH, components, space, c.grey ? JCS_GRAYSCALE : JCS_YCbCr, icc);
    const Bytes plain =
        WriteJpeg(samples, kW, kH, components, space, c.grey ? JCS_GRAYSCALE : JCS_YCbCr);
    DecodeOptions options;
    const std::vector<uint8_t> display =
        *c.display ? codec_test::ProfileBytes(c.display) : std::vector<uint8_t>{};
    if (!display.empty()) options.display = std::make_shared<const std::vector<uint8_t>>(display);
    const auto raw = JpegFormat().Decode(plain, {});
    const auto got = JpegFormat().Decode(tagged, options);
    ASSERT_TRUE(raw && got);
    if (std::string(c.profile) == "srgb" && display.empty()) {
      EXPECT_EQ(Difference(got->pixels, raw->pixels), "");
      continue;
    }
    const PixelBuffer want = codec_test::LcmsTransform(raw->pixels, icc, display);
    const codec_test::DeltaE e = codec_test::DeltaE2000(got->pixels, want);
    RecordProperty(std::string(c.profile) + "_on_" + (*c.display ? c.display : "srgb"),
                   Describe(e));
    EXPECT_LE(e.mean, 1.0) << Describe(e);
    EXPECT_LE(e.p99, 3.0) << Describe(e);
    if (std::string(c.profile) == "swapped") {
      EXPECT_GT(codec_test::DeltaE2000(raw->pixels, want).mean, 10.0) << "not unmistakable";
    }
  }
}

// Bad colour data leaves a picture as one that names no colours: a profile cut in half,
// one of CMYK on an RGB picture, bytes that are no profile at all.
TEST(JpegFormatTest, ABadProfileLeavesThePictureUntagged) {
  constexpr int kW = 48, kH = 32;
  const std::vector<JSAMPLE> samples = Photo(kW, kH, 3);
  std::vector<uint8_t> cut = codec_test::ProfileBytes("adobe-rgb");
  cut.resize(cut.size() / 2);
  std::vector<uint8_t> noise(4000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
  const std::vector<uint8_t> cases[] = {cut, codec_test::DefaultCmykProfile(), noise};
  const auto raw = JpegFormat().Decode(WriteJpeg(samples, kW, kH, 3, JCS_RGB, JCS_YCbCr), {});
  ASSERT_TRUE(raw);
  int n = 0;
  for (const std::vector<uint8_t>& icc : cases) {
    SCOPED_TRACE(n++);
    if (icc.empty()) continue;  // no CMYK profile installed
    const auto got =
        JpegFormat().Decode(WriteJpeg(samples, kW, kH, 3, JCS_RGB, JCS_YCbCr, icc), {});
    ASSERT_TRUE(got);
    EXPECT_EQ(Difference(got->pixels, raw->pixels), "");
  }
}

// CMYK and YCCK (Adobe's inverted inks) come out through their embedded profile, or
// without one through the default CMYK profile where it is installed (else as the inks
// multiply out).
TEST(JpegFormatTest, CmykAndYcckComeOutThroughTheirProfile) {
  constexpr int kW = 40, kH = 24;
  const std::vector<JSAMPLE> inks = Photo(kW, kH, 4);
  const std::vector<uint8_t> fallback = codec_test::DefaultCmykProfile();
  for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK})
    for (const bool embedded : {true, false}) {
      SCOPED_TRACE(std::string(stored == JCS_YCCK ? "YCCK" : "CMYK") +
                   (embedded ? " with its profile" : " without one"));
      if (embedded && fallback.empty()) continue;  // no CMYK profile to embed here
      const Bytes body = WriteJpeg(inks, kW, kH, 4, JCS_CMYK, stored,
                                   embedded ? fallback : std::vector<uint8_t>{});
      const auto picture = JpegFormat().Decode(body, {});
      ASSERT_TRUE(picture);
      if (!fallback.empty()) {
        const PixelBuffer want = codec_test::LcmsTransformCmyk(inks, kW, kH, fallback, true);
        const codec_test::DeltaE e = codec_test::DeltaE2000(picture->pixels, want);
        RecordProperty(std::string(stored == JCS_YCCK ? "ycck" : "cmyk") +
                           (embedded ? "_embedded" : "_default"),
                       Describe(e));
        EXPECT_LE(e.mean, 1.0) << Describe(e);
        EXPECT_LE(e.p99, 3.0) << Describe(e);
        continue;
      }
      int worst = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const JSAMPLE* p = &inks[(static_cast<size_t>(y) * kW + x) * 4];
          const uint32_t word = picture->pixels.Row(y)[x];
          for (int i = 0; i < 3; ++i) {
            const int want = (p[i] * p[3] + 127) / 255;
            worst = std::max(worst, std::abs(static_cast<int>(word >> (16 - 8 * i) & 0xFF) - want));
          }
        }
      EXPECT_LE(worst, 6);
    }
}

// A body that ends early decodes to nothing, at every cut past the header too, and so
// does a picture past the limit, refused before its pixels are allocated.
TEST(JpegFormatTest, CutBodiesAndPicturesPastTheLimitGiveNothing) {
  const std::string png = WritePng(Pattern(kWidth, kHeight, false), "cut").filename();
  for (const char* options : {"", "-interlace JPEG "}) {
    SCOPED_TRACE(options);
    const Bytes body = Encode("convert " + png + " " + options + "cut.jpg", "cut.jpg");
    ASSERT_TRUE(JpegFormat().Decode(body, {}));
    for (size_t cut = 0; cut + 2 < body.size(); cut += 7)
      EXPECT_FALSE(JpegFormat().Decode(std::span(body).first(cut), {})) << "cut at " << cut;
    DecodeOptions tight;
    tight.maxPixelBytes = int64_t{kWidth} * kHeight * 4 - 1;
    EXPECT_FALSE(JpegFormat().Decode(body, tight));
  }
}

// Shown within a smaller size, a picture decodes at the fewest eighths (of 1, 2 and 4)
// that still cover that size, to djpeg's samples at the same scale, and tells its own
// size; what the whole picture would take is still what is refused.
TEST(JpegFormatTest, AReducedDecodeIsLibjpegsScaledOneAtTheScaleThatCoversTheShownSize) {
  constexpr int kW = 203, kH = 131;
  const std::string png = WritePng(Pattern(kW, kH, false), "reduced").filename();
  const Bytes body = Encode("convert " + png + " reduced.ppm && cjpeg -sample 2x2 -outfile " +
                                "reduced.jpg reduced.ppm && cp reduced.jpg turned6.jpg && " +
                                "exiftool -q -overwrite_original -n -Orientation=6 turned6.jpg",
                            "reduced.jpg");
  const Bytes turned = ReadBytes(WorkDir() / "turned6.jpg");
  const struct {
    int shownWidth, shownHeight;
    bool turned;
    const char* scale;  // empty: the whole picture
  } cases[] = {
      {20, 10, false, "1/8"}, {27, 10, false, "1/4"}, {60, 40, false, "1/2"}, {102, 67, false, ""},
      {17, 26, true, "1/8"},  {26, 17, true, "1/4"},  {0, 0, false, ""},
  };
  const JpegFormat unit;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.shownWidth) + "x" + std::to_string(c.shownHeight) +
                 (c.turned ? " turned" : ""));
    DecodeOptions options;
    options.shownWidth = c.shownWidth;
    options.shownHeight = c.shownHeight;
    const auto picture = unit.Decode(c.turned ? turned : body, options);
    ASSERT_TRUE(picture);
    PixelBuffer want = Djpeg("reduced.jpg", *c.scale ? std::string("-scale ") + c.scale : "");
    if (c.turned) want = platform::codec::Orient(std::move(want), 6);
    EXPECT_EQ(Difference(picture->pixels, want), "");
    EXPECT_EQ(picture->Reduced(), *c.scale != '\0');
    if (picture->Reduced()) {
      EXPECT_EQ(picture->wholeWidth, c.turned ? kH : kW);
      EXPECT_EQ(picture->wholeHeight, c.turned ? kW : kH);
    }
    options.maxPixelBytes = int64_t{kW} * kH * 4 - 1;
    EXPECT_FALSE(unit.Decode(c.turned ? turned : body, options));
  }
}

// Reduced, a progressive photo is shown from the scans that begin every coefficient:
// near libjpeg's scaled decode of all of them (a mean of under 5 levels a channel on
// this noisy one; invisible on a real photo at the size it is shown).
TEST(JpegFormatTest, AReducedProgressivePictureComesFromItsFirstPass) {
  const Bytes body = Encode(
      "convert -seed 7 -size 203x131 plasma:fractal first.ppm && "
      "cjpeg -progressive -outfile first.jpg first.ppm",
      "first.jpg");
  DecodeOptions options;
  options.shownWidth = 60;
  options.shownHeight = 40;
  const auto picture = JpegFormat().Decode(body, options);
  ASSERT_TRUE(picture);
  ASSERT_TRUE(picture->Reduced());
  const PixelBuffer want = Djpeg("first.jpg", "-scale 1/2");
  ASSERT_EQ(picture->pixels.Width(), want.Width());
  ASSERT_EQ(picture->pixels.Height(), want.Height());
  int64_t total = 0;
  for (int y = 0; y < want.Height(); ++y)
    for (int x = 0; x < want.Width(); ++x)
      for (const int shift : {0, 8, 16})
        total += std::abs(static_cast<int>(picture->pixels.Row(y)[x] >> shift & 0xFF) -
                          static_cast<int>(want.Row(y)[x] >> shift & 0xFF));
  // Not all of it (the refinements' bits are left), and near.
  const double mean = static_cast<double>(total) / (int64_t{want.Width()} * want.Height() * 3);
  EXPECT_GT(mean, 0.0);
  EXPECT_LE(mean, 8.0);
}

// A decode stops where it stands once its load is given up: a long progressive one
// gives nothing, where it would have decoded seconds later.
TEST(JpegFormatTest, ADecodeStopsOnceItsLoadIsGivenUp) {
  const std::string slow = platform::SlowJpeg(2048);
  const std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(slow.data()), slow.size());
  std::atomic<bool> cancelled{false};
  DecodeOptions options;
  options.cancelled = &cancelled;
  std::atomic<bool> done{false};
  std::optional<platform::codec::Picture> picture;
  std::thread decode([&] {
    picture = JpegFormat().Decode(body, options);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done) << "the decode ended before the cancel: not long enough to show one";
  cancelled = true;
  decode.join();
  EXPECT_FALSE(picture);
}

}  // namespace
}  // namespace codec_test

namespace codec_test {
namespace {

// What a watch of `body` shows, fed `piece` bytes at a time, after each piece.
std::vector<platform::codec::Arrival> Watched(const Bytes& body, size_t piece,
                                              const DecodeOptions& options,
                                              PixelBuffer* last = nullptr) {
  const auto watch = JpegFormat().WatchArrival(options);
  std::vector<platform::codec::Arrival> seen;
  for (size_t at = 0; at < body.size(); at += piece) {
    const size_t n = std::min(piece, body.size() - at);
    if (!watch->Feed({body.data() + at, n})) break;
    seen.push_back(watch->Arrived());
  }
  if (last != nullptr && !seen.empty() && seen.back().pixels != nullptr) {
    const PixelBuffer& from = *seen.back().pixels;
    *last = PixelBuffer::Allocate(from.Width(), from.Height());
    for (int y = 0; y < from.Height(); ++y)
      std::copy(from.Row(y), from.Row(y) + from.Width(), last->Row(y));
  }
  return seen;
}

// A progressive body arriving shows each scan once it is in, more of them as more
// arrives, at the scale the picture is shown at; with all of them, libjpeg's own decode
// at that scale. A baseline body shows nothing before its end.
TEST(JpegArrivalTest, AProgressiveBodyShowsItsScansAsTheyArrive) {
  const Bytes body = Encode(
      "convert -seed 7 -size 203x131 plasma:fractal scans.ppm && "
      "cjpeg -progressive -outfile scans.jpg scans.ppm && cjpeg -outfile flat.jpg scans.ppm",
      "scans.jpg");
  for (const int shown : {0, 60}) {
    SCOPED_TRACE(shown);
    DecodeOptions options;
    options.shownWidth = shown;
    options.shownHeight = shown;
    PixelBuffer last;
    const auto seen = Watched(body, 97, options, &last);
    int scans = 0, changes = 0;
    for (const auto& arrival : seen) {
      EXPECT_GE(arrival.scans, scans);
      if (arrival.scans > scans) ++changes;
      scans = arrival.scans;
    }
    EXPECT_GE(changes, 5);  // cjpeg's progression has ten scans
    ASSERT_NE(seen.back().pixels, nullptr);
    EXPECT_EQ(Difference(last, Djpeg("scans.jpg", shown ? "-scale 1/2" : "")), "");
    EXPECT_EQ(seen.back().wholeWidth, shown ? 203 : 0);
    EXPECT_EQ(seen.back().wholeHeight, shown ? 131 : 0);
  }
  const Bytes flat = ReadBytes("flat.jpg");
  for (const auto& arrival : Watched(flat, 97, {})) EXPECT_EQ(arrival.pixels, nullptr);

  // Tagged, its scans come in the display's colours, as the whole picture does.
  const Bytes tagged = WriteJpeg(Photo(96, 64, 3), 96, 64, 3, JCS_RGB, JCS_YCbCr,
                                 codec_test::ProfileBytes("prophoto"), /*progressive=*/true);
  PixelBuffer last;
  ASSERT_GE(Watched(tagged, 97, {}, &last).back().scans, 5);
  const auto whole = JpegFormat().Decode(tagged, {});
  ASSERT_TRUE(whole);
  EXPECT_EQ(Difference(last, whole->pixels), "");
}

// A scan shows the same picture however its bytes were cut into pieces: nothing of the
// scan after it, which would show it worse than the one before.
TEST(JpegArrivalTest, EachScanShowsTheSamePictureWhateverThePieces) {
  const Bytes body = Encode(
      "convert -seed 3 -size 160x120 plasma:fractal pieces.ppm && "
      "cjpeg -progressive -outfile pieces.jpg pieces.ppm",
      "pieces.jpg");
  std::map<int, PixelBuffer> first;  // each scan's picture as the first cut showed it
  for (const size_t piece : {size_t{1}, size_t{13}, size_t{97}, size_t{1009}}) {
    SCOPED_TRACE(piece);
    const auto watch = JpegFormat().WatchArrival({});
    int scans = 0;
    for (size_t at = 0; at < body.size(); at += piece) {
      ASSERT_TRUE(watch->Feed({body.data() + at, std::min(piece, body.size() - at)}));
      const platform::codec::Arrival arrival = watch->Arrived();
      if (arrival.scans == scans) continue;
      scans = arrival.scans;
      const PixelBuffer& from = *arrival.pixels;
      if (!first.contains(scans)) {
        PixelBuffer copy = PixelBuffer::Allocate(from.Width(), from.Height());
        for (int y = 0; y < from.Height(); ++y)
          std::copy(from.Row(y), from.Row(y) + from.Width(), copy.Row(y));
        first.emplace(scans, std::move(copy));
      } else {
        EXPECT_EQ(Difference(from, first.at(scans)), "") << "scan " << scans;
      }
    }
  }
  EXPECT_GE(first.size(), 5u);
}

// Scans in sequence, one a component, each with all its coefficients: nothing shows
// before the end, and reduced, the picture is libjpeg's own at that scale.
TEST(JpegArrivalTest, ScansInSequenceShowNothingUntilTheEnd) {
  const Bytes body = Encode(
      "convert -seed 5 -size 203x131 plasma:fractal seq.ppm && printf '0;\\n1;\\n2;\\n' > seq.txt "
      "&& "
      "cjpeg -scans seq.txt -outfile seq.jpg seq.ppm",
      "seq.jpg");
  DecodeOptions options;
  options.shownWidth = 60;
  options.shownHeight = 40;
  for (const auto& arrival : Watched(body, 97, options)) EXPECT_EQ(arrival.pixels, nullptr);
  const auto picture = JpegFormat().Decode(body, options);
  ASSERT_TRUE(picture);
  EXPECT_EQ(Difference(picture->pixels, Djpeg("seq.jpg", "-scale 1/2")), "");
}

// Cut short or broken anywhere, a body arriving shows at most the scans of what came in
// whole, and never reads outside what came.
TEST(JpegArrivalTest, ABrokenBodyArrivingStopsQuietly) {
  const Bytes body = Encode(
      "convert -seed 9 -size 120x90 plasma:fractal broken.ppm && "
      "cjpeg -progressive -outfile broken.jpg broken.ppm",
      "broken.jpg");
  const int all = Watched(body, 31, {}).back().scans;
  for (size_t at = 2; at < body.size(); at += body.size() / 23) {
    SCOPED_TRACE(at);
    Bytes broken = body;
    for (size_t i = at; i < std::min(at + 8, broken.size()); ++i) broken[i] ^= 0x5A;
    for (const auto& arrival : Watched(broken, 31, {})) EXPECT_LE(arrival.scans, all);
    const Bytes cut(body.begin(), body.begin() + static_cast<ptrdiff_t>(at));
    for (const auto& arrival : Watched(cut, 31, {})) EXPECT_LT(arrival.scans, all);
  }
}

}  // namespace
}  // namespace codec_test
