// Decoding a 4000 x 3000 photo-like picture through each format unit, into
// premultiplied PixelBuffer words. The files are encoded once by Debian's encoders into
// the build folder and kept there for later runs.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "platform/codec/AvifFormat.h"
#include "platform/codec/ColorConversion.h"
#include "platform/codec/HeifFormat.h"
#include "platform/codec/JpegFormat.h"
#include "platform/codec/JxlFormat.h"
#include "platform/codec/WebpFormat.h"
#include "platform/codec/qt/QtReaderFormat.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using platform::codec::FormatDecoder;

const fs::path kDir = IMAGEVCL_FORMAT_BENCH_FILES;

// The file `name`, made by `command` in kDir when it is not there yet.
Bytes File(const std::string& name, const std::string& command) {
  const fs::path path = kDir / name;
  if (!fs::exists(path)) {
    fs::create_directories(kDir);
    const std::string line = "cd '" + kDir.string() + "' && (" + command + ") >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0) return {};
  }
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kSource =
    "test -f photo.png || convert -seed 7 -size 4000x3000 plasma:fractal photo.png";

void Decode(benchmark::State& state, const FormatDecoder& unit, const Bytes& body) {
  if (body.empty()) {
    state.SkipWithError("the encoder is missing: tools/setup bench installs it");
    return;
  }
  for (auto _ : state) {
    auto picture = unit.Decode(body, {});
    if (!picture) {
      state.SkipWithError("did not decode");
      return;
    }
    benchmark::DoNotOptimize(picture->pixels.Data());
  }
  state.counters["file_kb"] = static_cast<double>(body.size()) / 1024;
}

const std::string kAvif = kSource + " && avifenc -s 8 photo.png photo.avif";
// The AVIF unit: dav1d on every core, then held to two; libheif's one thread beside.
void decode_avif_4000x3000(benchmark::State& state) {
  static const Bytes body = File("photo.avif", kAvif);
  Decode(state, platform::codec::AvifFormat(), body);
}
void decode_avif_two_threads_4000x3000(benchmark::State& state) {
  static const Bytes body = File("photo.avif", kAvif);
  Decode(state, platform::codec::AvifFormat(2), body);
}
// The same picture in tiles, as an encoder splits a large picture for decoders' threads.
const std::string kTiledAvif = kSource + " && avifenc -s 8 --autotiling photo.png photo-tiled.avif";
void decode_avif_tiled_4000x3000(benchmark::State& state) {
  static const Bytes body = File("photo-tiled.avif", kTiledAvif);
  Decode(state, platform::codec::AvifFormat(), body);
}
void decode_avif_tiled_two_threads_4000x3000(benchmark::State& state) {
  static const Bytes body = File("photo-tiled.avif", kTiledAvif);
  Decode(state, platform::codec::AvifFormat(2), body);
}
void decode_avif_libheif_4000x3000(benchmark::State& state) {
  static const Bytes body = File("photo.avif", kAvif);
  Decode(state, platform::codec::HeifFormat(), body);
}
void decode_heic_4000x3000(benchmark::State& state) {
  static const Bytes body =
      File("photo.heic", kSource + " && heif-enc -q 80 photo.png -o photo.heic");
  Decode(state, platform::codec::HeifFormat(), body);
}
// The same photo as phones write it: 512 x 512 tiles of 4:2:0 HEVC put together by a
// grid image.
void decode_heic_grid_4000x3000(benchmark::State& state) {
  static const Bytes body = File(
      "photo-grid.heic", kSource + " && '" IMAGEVCL_MAKE_HEIC_GRID "' photo.png photo-grid.heic");
  Decode(state, platform::codec::HeifFormat(), body);
}
void decode_jxl_4000x3000(benchmark::State& state) {
  static const Bytes body = File("photo.jxl", kSource + " && cjxl -e 3 photo.png photo.jxl");
  Decode(state, platform::codec::JxlFormat(), body);
}
// The JPEG unit on libjpeg-turbo, on a baseline and a progressive photo.
void decode_jpeg_4000x3000(benchmark::State& state) {
  static const Bytes body =
      File("photo.jpg", kSource + " && convert photo.png -quality 90 photo.jpg");
  Decode(state, platform::codec::JpegFormat(), body);
}
void decode_jpeg_progressive_4000x3000(benchmark::State& state) {
  static const Bytes body =
      File("photo-progressive.jpg", kSource +
                                        " && convert photo.png -quality 90 -interlace JPEG "
                                        "photo-progressive.jpg");
  Decode(state, platform::codec::JpegFormat(), body);
}
void decode_jpeg_qt_unit_4000x3000(benchmark::State& state) {
  static const Bytes body =
      File("photo.jpg", kSource + " && convert photo.png -quality 90 photo.jpg");
  Decode(state, platform::codec::QtReaderFormat(), body);
}
// A lossy WebP through libwebp itself, and through Qt's reader as before.
void decode_webp_unit_4000x3000(benchmark::State& state) {
  static const Bytes body = File("photo.webp", kSource + " && cwebp -q 80 photo.png -o photo.webp");
  Decode(state, platform::codec::WebpFormat(), body);
}
// A lossless WebP, encoded as bench/peers encodes its photo (the fastest lossless setting).
void decode_webp_lossless_4000x3000(benchmark::State& state) {
  static const Bytes body = File(
      "photo-lossless.webp", kSource + " && cwebp -lossless -z 1 photo.png -o photo-lossless.webp");
  Decode(state, platform::codec::WebpFormat(), body);
}
void decode_webp_qt_unit_4000x3000(benchmark::State& state) {
  static const Bytes body = File("photo.webp", kSource + " && cwebp -q 80 photo.png -o photo.webp");
  Decode(state, platform::codec::QtReaderFormat(), body);
}
// Qt's reader alone on the same JPEG: what the unit adds is the copy into the buffer.
void decode_jpeg_qt_reader_only_4000x3000(benchmark::State& state) {
  static const Bytes body =
      File("photo.jpg", kSource + " && convert photo.png -quality 90 photo.jpg");
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(body.data()),
                                           static_cast<qsizetype>(body.size())));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull()) {
      state.SkipWithError("did not decode");
      return;
    }
    benchmark::DoNotOptimize(image.constBits());
  }
}

BENCHMARK(decode_avif_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_avif_two_threads_4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_avif_tiled_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_avif_tiled_two_threads_4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_avif_libheif_4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_heic_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_heic_grid_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_jxl_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_jpeg_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The cost of colour: a 6000 x 4000 photo untagged, and the same with an Adobe RGB profile
// (libgs-common's) turned into sRGB as it decodes; JPEG, lossy WebP, HEIC and AVIF of 8
// and 10 bits (the deeper ones converted from 16-bit samples) and lossy JPEG XL (of the
// 16-bit photo, which libjxl turns into sRGB itself). Goal: at most a tenth longer.
const std::string kLarge =
    "test -f large.png || convert -seed 7 -size 6000x4000 plasma:fractal large.png";
const std::string kAdobe = "/usr/share/color/icc/ghostscript/a98.icc";
// The large photo with the Adobe RGB profile in its iCCP chunk, for the encoders that take
// it from there.
const std::string kLargeTagged =
    kLarge +
    " && (test -f large_tagged.png || exiftool -q -o large_tagged.png '-ICC_Profile<=" + kAdobe +
    "' large.png)";
void decode_jpeg_6000x4000(benchmark::State& state) {
  static const Bytes body =
      File("large.jpg", kLarge + " && convert large.png -quality 90 large.jpg");
  Decode(state, platform::codec::JpegFormat(), body);
}
void decode_jpeg_tagged_6000x4000(benchmark::State& state) {
  static const Bytes body =
      File("large_tagged.jpg", kLarge + " && convert large.png -quality 90 large_tagged.jpg && " +
                                   "exiftool -q -overwrite_original '-ICC_Profile<=" + kAdobe +
                                   "' large_tagged.jpg");
  Decode(state, platform::codec::JpegFormat(), body);
}
void decode_webp_6000x4000(benchmark::State& state) {
  static const Bytes body =
      File("large.webp", kLarge + " && cwebp -quiet -q 85 large.png -o large.webp");
  Decode(state, platform::codec::WebpFormat(), body);
}
void decode_webp_tagged_6000x4000(benchmark::State& state) {
  static const Bytes body = File(
      "large_tagged.webp",
      kLargeTagged + " && cwebp -quiet -metadata icc -q 85 large_tagged.png -o large_tagged.webp");
  Decode(state, platform::codec::WebpFormat(), body);
}
// heif-enc makes 10 bits of a 16-bit PNG, and cannot make 8 (1.15 aborts): an 8-bit copy.
const std::string kLarge8 =
    kLarge + " && (test -f large8.png || convert large.png -depth 8 large8.png)";
void decode_heic_6000x4000(benchmark::State& state) {
  static const Bytes body =
      File("large.heic", kLarge8 + " && heif-enc -q 80 large8.png -o large.heic");
  Decode(state, platform::codec::HeifFormat(), body);
}
void decode_heic_tagged_6000x4000(benchmark::State& state) {
  static const Bytes body =
      File("large_tagged.heic",
           kLarge8 + " && exiftool -q -o large8_tagged.png '-ICC_Profile<=" + kAdobe +
               "' large8.png && heif-enc -q 80 large8_tagged.png -o " + "large_tagged.heic");
  Decode(state, platform::codec::HeifFormat(), body);
}
void decode_heic_10bit_6000x4000(benchmark::State& state) {
  static const Bytes body =
      File("large_10bit.heic", kLarge + " && heif-enc -b 10 -q 80 large.png -o large_10bit.heic");
  Decode(state, platform::codec::HeifFormat(), body);
}
void decode_heic_10bit_tagged_6000x4000(benchmark::State& state) {
  static const Bytes body =
      File("large_10bit_tagged.heic",
           kLargeTagged + " && heif-enc -b 10 -q 80 large_tagged.png -o large_10bit_tagged.heic");
  Decode(state, platform::codec::HeifFormat(), body);
}
void decode_avif_6000x4000(benchmark::State& state) {
  static const Bytes body =
      File("large.avif", kLarge + " && avifenc -s 8 -d 8 large.png large.avif");
  Decode(state, platform::codec::AvifFormat(), body);
}
void decode_avif_tagged_6000x4000(benchmark::State& state) {
  static const Bytes body = File("large_tagged.avif", kLarge + " && avifenc -s 8 -d 8 --icc " +
                                                          kAdobe + " large.png large_tagged.avif");
  Decode(state, platform::codec::AvifFormat(), body);
}
void decode_avif_10bit_6000x4000(benchmark::State& state) {
  static const Bytes body =
      File("large_10bit.avif", kLarge + " && avifenc -s 8 -d 10 large.png large_10bit.avif");
  Decode(state, platform::codec::AvifFormat(), body);
}
void decode_avif_10bit_tagged_6000x4000(benchmark::State& state) {
  static const Bytes body =
      File("large_10bit_tagged.avif", kLarge + " && avifenc -s 8 -d 10 --icc " + kAdobe +
                                          " large.png large_10bit_tagged.avif");
  Decode(state, platform::codec::AvifFormat(), body);
}
void decode_jxl_6000x4000(benchmark::State& state) {
  // Said to be sRGB alone: cjxl takes gamma 2.2 from ImageMagick's gAMA and cHRM.
  static const Bytes body = File("large.jxl", kLarge +
                                                  " && convert large.png -define "
                                                  "png:exclude-chunks=gAMA,cHRM large_srgb.png && "
                                                  "cjxl -e 3 large_srgb.png large.jxl");
  Decode(state, platform::codec::JxlFormat(), body);
}
void decode_jxl_tagged_6000x4000(benchmark::State& state) {
  static const Bytes body =
      File("large_tagged.jxl", kLargeTagged + " && cjxl -e 3 large_tagged.png large_tagged.jxl");
  Decode(state, platform::codec::JxlFormat(), body);
}
BENCHMARK(decode_jpeg_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_jpeg_tagged_6000x4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_webp_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_webp_tagged_6000x4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_heic_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_heic_tagged_6000x4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_heic_10bit_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_heic_10bit_tagged_6000x4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_avif_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_avif_tagged_6000x4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_avif_10bit_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_avif_10bit_tagged_6000x4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_jxl_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_jxl_tagged_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_jpeg_progressive_4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_jpeg_qt_unit_4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_webp_unit_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(decode_webp_lossless_4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_webp_qt_unit_4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(decode_jpeg_qt_reader_only_4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// What a conversion of colours costs a pixel, on one thread: 6000 x 4000 words from Adobe
// RGB to sRGB as the units convert them (curves and a matrix), and through Little CMS's
// own transform of the same profiles, which the curves and matrix stand in for.
std::vector<uint32_t> ColourWords() {
  std::vector<uint32_t> words(size_t{6000} * 4000);
  uint32_t x = 12345;
  for (uint32_t& w : words) w = 0xFF000000u | ((x = x * 1664525u + 1013904223u) >> 8);
  return words;
}
std::vector<uint8_t> AdobeProfile() {
  std::ifstream in(kAdobe, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void convert_colours_6000x4000_curves_and_matrix(benchmark::State& state) {
  platform::codec::ColorDescription adobe;
  adobe.icc = AdobeProfile();
  const auto conversion = platform::codec::ColorConversion::Find(
      adobe, nullptr, platform::codec::RowLayout::kOpaqueWords);
  if (!conversion) return state.SkipWithError("no Adobe RGB profile (libgs-common)");
  std::vector<uint32_t> words = ColourWords();
  for (auto _ : state) conversion->Convert(words.data(), words.data(), words.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}
void convert_colours_6000x4000_little_cms(benchmark::State& state) {
  const std::vector<uint8_t> icc = AdobeProfile();
  cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  cmsHPROFILE to = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = from ? cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                              cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE)
                         : nullptr;
  if (t == nullptr) {
    state.SkipWithError("no Adobe RGB profile (libgs-common)");
  } else {
    std::vector<uint32_t> words = ColourWords();
    for (auto _ : state)
      cmsDoTransform(t, words.data(), words.data(), static_cast<cmsUInt32Number>(words.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
    cmsDeleteTransform(t);
  }
  if (from) cmsCloseProfile(from);
  cmsCloseProfile(to);
}
BENCHMARK(convert_colours_6000x4000_curves_and_matrix)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(convert_colours_6000x4000_little_cms)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
