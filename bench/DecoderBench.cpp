// What the way to the decoder program costs a load: a JPEG through
// DecodedPicture::FromBytes with the JPEG unit in this process (as the viewer decodes
// JPEG) and with the same unit through the decoder program, a decoder
// already started and one started by the decode itself (the first picture kept there
// needs), on a 4000 x 3000 photo and on a small picture where the way is all there is.
// Each load's picture is read once over all its pages afterwards, as drawing it would:
// the mapping of the decoder's pixels is faulted in here, the heap's were by the decode.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "BenchMain.h"
#include "BenchPictures.h"
#include "platform/Bitmap.h"
#include "platform/PictureDecoder.h"
#include "platform/codec/Formats.h"
#include "platform/remote/RemoteFormat.h"

namespace {

namespace fs = std::filesystem;
using platform::codec::DecoderUnit;

const fs::path kDir = IMAGEVCL_FORMAT_BENCH_FILES;

// The photo the format benchmarks decode, encoded once into the build folder.
std::string Photo() {
  const fs::path path = kDir / "photo.jpg";
  if (!fs::exists(path)) {
    fs::create_directories(kDir);
    const std::string line = "cd '" + kDir.string() +
                             "' && (test -f photo.png || convert -seed 7 -size 4000x3000 "
                             "plasma:fractal photo.png) && convert photo.png -quality 90 "
                             "photo.jpg >/dev/null 2>&1";
    if (std::system(line.c_str()) != 0) return {};
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SmallJpeg() {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes.toStdString();
}

enum class Way { kInProcess, kDecoderStarted, kDecoderStartedByTheDecode };

// The JPEG unit in this process, as the viewer decodes JPEG, or the same unit in the
// decoder program, as the viewer decodes the formats kept there.
void Use(Way way) {
  // The pipeline's own registration (this, once) first: it replaces nothing afterwards.
  platform::remote::RemoteFormat::RegisterDecoderUnits();
  static const platform::codec::FormatDecoder* const inProcess =
      platform::codec::UnitFor(DecoderUnit::kJpeg);
  static const platform::remote::RemoteFormat remote(DecoderUnit::kJpeg);
  platform::codec::ReplaceUnit(DecoderUnit::kJpeg,
                               way == Way::kInProcess
                                   ? *inProcess
                                   : static_cast<const platform::codec::FormatDecoder&>(remote));
}

void Load(benchmark::State& state, const std::string& body, Way way) {
  if (body.empty()) {
    state.SkipWithError("the encoder is missing: tools/setup bench installs it");
    return;
  }
  Use(way);
  if (way == Way::kDecoderStarted) (void)platform::DecodedPicture::FromBytes(body);
  for (auto _ : state) {
    if (way == Way::kDecoderStartedByTheDecode) {
      state.PauseTiming();
      platform::remote::EndDecoderProcesses();
      state.ResumeTiming();
    }
    const auto picture = platform::DecodedPicture::FromBytes(body);
    const int width = picture->Width(), height = picture->Height();
    if (width <= 0) {
      state.SkipWithError("did not decode");
      return;
    }
    // Its pixels handed over to a bitmap of its size, and read once a page.
    platform::Bitmap target(width, height);
    if (!picture->DrawOver(target)) {
      state.SkipWithError("not drawn");
      return;
    }
    uint32_t sum = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; x += 1024) sum += target.Pixel(x, y);
    benchmark::DoNotOptimize(sum);
  }
  Use(Way::kInProcess);
  platform::remote::EndDecoderProcesses();
  state.counters["file_kb"] = static_cast<double>(body.size()) / 1024;
}

void jpeg_4000x3000_in_process(benchmark::State& state) {
  static const std::string body = Photo();
  Load(state, body, Way::kInProcess);
}
void jpeg_4000x3000_decoder_started(benchmark::State& state) {
  static const std::string body = Photo();
  Load(state, body, Way::kDecoderStarted);
}
void jpeg_4000x3000_decoder_first(benchmark::State& state) {
  static const std::string body = Photo();
  Load(state, body, Way::kDecoderStartedByTheDecode);
}
void jpeg_64x48_in_process(benchmark::State& state) {
  static const std::string body = SmallJpeg();
  Load(state, body, Way::kInProcess);
}
void jpeg_64x48_decoder_started(benchmark::State& state) {
  static const std::string body = SmallJpeg();
  Load(state, body, Way::kDecoderStarted);
}
void jpeg_64x48_decoder_first(benchmark::State& state) {
  static const std::string body = SmallJpeg();
  Load(state, body, Way::kDecoderStartedByTheDecode);
}

BENCHMARK(jpeg_4000x3000_in_process)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(jpeg_4000x3000_decoder_started)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(jpeg_4000x3000_decoder_first)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(jpeg_64x48_in_process)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(jpeg_64x48_decoder_started)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(jpeg_64x48_decoder_first)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

[[maybe_unused]] const bool environmentSet = bench::SetEnvironment(bench::MakeQtApplication);

}  // namespace
