// The memory of small hostile pictures against the picture limit: each is made here
// (by hand, by libjxl's encoder, or by avifenc and ImageMagick with their address space
// bounded), then decoded through its unit at the default limit of 1 GiB in a child
// process of its own (this program run again), so the peak resident size over what
// stood before is the decode's alone. Prints, per picture, that peak as a multiple of
// the limit (the goal: at most 1.1) and the decode's time.
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "HostilePictures.h"
#include "ResidentMemory.h"
#include "platform/codec/AvifFormat.h"
#include "platform/codec/JpegFormat.h"
#include "platform/codec/JxlFormat.h"
#include "platform/codec/WebpFormat.h"
#include "platform/codec/png/PngDecoder.h"
#include "platform/codec/qt/QtReaderFormat.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int64_t kLimit = int64_t{1} << 30;  // the pipeline's default

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A shell command in `dir`, its address space bounded; true when it succeeded.
bool Run(const fs::path& dir, const std::string& command) {
  const std::string line = "cd '" + dir.string() +
                           "' && prlimit --as=" + std::to_string(int64_t{6} << 30) + " sh -c '" +
                           command + "' >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

enum class Unit { kPngStream, kQt, kJxl, kAvif, kJpeg, kWebp };

struct Case {
  const char* name;
  Unit unit;
  std::function<Bytes(const fs::path& dir)> make;
};

std::vector<Case> Cases() {
  using namespace codec_test;
  auto imageMagickFrame = [](const fs::path& dir, bool alpha) {
    const std::string source = alpha ? "xc:\"rgba(90,120,200,0.5)\"" : "xc:gray";
    if (!Run(dir, "convert -size 16x16 " + source + " -quality 50 frame.webp")) return Bytes();
    return AnimatedWebp(16384, WebpFrameChunks(ReadFile(dir / "frame.webp")));
  };
  return {
      {"png_2p28x1_rgba16", Unit::kPngStream, [](auto&) { return WidePng16(1u << 28, false); }},
      {"png_2p28x1_rgba16_interlaced", Unit::kPngStream,
       [](auto&) { return WidePng16(1u << 28, true); }},
      {"jpeg_progressive_16000", Unit::kJpeg, [](auto&) { return ProgressiveJpeg(16000, 500); }},
      {"webp_lossless_16384", Unit::kQt, [](auto&) { return LosslessWebp(16384); }},
      {"webp_lossy_16384", Unit::kQt, [=](auto& dir) { return imageMagickFrame(dir, false); }},
      {"webp_lossy_alpha_16384", Unit::kQt, [=](auto& dir) { return imageMagickFrame(dir, true); }},
      {"webp_lossless_16384_libwebp", Unit::kWebp, [](auto&) { return LosslessWebp(16384); }},
      {"webp_lossy_16384_libwebp", Unit::kWebp,
       [=](auto& dir) { return imageMagickFrame(dir, false); }},
      {"webp_lossy_alpha_16384_libwebp", Unit::kWebp,
       [=](auto& dir) { return imageMagickFrame(dir, true); }},
      {"gif_16383", Unit::kQt, [](auto&) { return Gif(16383); }},
      {"tiff_16384", Unit::kQt, [](auto&) { return TiledTiff(16384); }},
      {"jxl_16384", Unit::kJxl, [](auto&) { return CroppedJxl(16384, false); }},
      {"jxl_alpha_16384", Unit::kJxl, [](auto&) { return CroppedJxl(16384, true); }},
      {"avif_16384", Unit::kAvif,
       [](auto& dir) {
         // A 4 x 4 grid of one flat 4096-square picture: about a kilobyte.
         std::string tiles;
         for (int i = 0; i < 16; ++i) tiles += " tile.png";
         if (!Run(dir,
                  "convert -size 4096x4096 xc:gray tile.png && avifenc -s 10 --min 40 "
                  "--max 63 -g 4x4" +
                      tiles + " grid.avif"))
           return Bytes();
         return ReadFile(dir / "grid.avif");
       }},
  };
}

// In the child: the decode of `file` through `unit`; prints "PEAK_BYTES SECONDS DECODED".
int Probe(Unit unit, const fs::path& file) {
  // A decode that runs away stops at this, not at the machine's end.
  const rlimit bound = {rlim_t{16} << 30, rlim_t{16} << 30};
  setrlimit(RLIMIT_AS, &bound);
  const Bytes body = ReadFile(file);
  platform::codec::DecodeOptions options;
  options.maxPixelBytes = kLimit;
  options.background = 0x808080;
  malloc_trim(0);
  bench::ResetPeak();
  const long before = bench::StatusKB("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  bool decoded = false;
  try {
    switch (unit) {
      case Unit::kPngStream: {
        // As a download feeds it: pieces of 64 KiB.
        auto decoder = platform::codec::MakePngStreamDecoder(options);
        bool going = true;
        for (size_t at = 0; going && at < body.size(); at += 1 << 16)
          going = decoder->Feed(
              std::span(body).subspan(at, std::min<size_t>(1 << 16, body.size() - at)));
        decoded = going && decoder->Finish().has_value();
        break;
      }
      case Unit::kQt:
        decoded = platform::codec::QtReaderFormat().Decode(body, options).has_value();
        break;
      case Unit::kJxl:
        decoded = platform::codec::JxlFormat().Decode(body, options).has_value();
        break;
      case Unit::kAvif:
        decoded = platform::codec::AvifFormat().Decode(body, options).has_value();
        break;
      case Unit::kJpeg:
        decoded = platform::codec::JpegFormat().Decode(body, options).has_value();
        break;
      case Unit::kWebp:
        decoded = platform::codec::WebpFormat().Decode(body, options).has_value();
        break;
    }
  } catch (...) {
    decoded = false;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = bench::StatusKB("VmHWM") - before;
  std::printf("%lld %.3f %d\n", static_cast<long long>(peak) * 1024, seconds, decoded ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--probe") == 0)
    return Probe(static_cast<Unit>(std::atoi(argv[2])), argv[3]);
  // Anything else (bench/run's --benchmark_* flags): every case.
  const fs::path dir = fs::temp_directory_path() / ("imagevcl_hostile_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const Case& c : Cases()) {
    const Bytes body = c.make(dir);
    if (body.empty()) {
      std::printf("%s: could not be made\n", c.name);
      continue;
    }
    const fs::path file = dir / c.name;
    WriteFile(file, body);
    const std::string unit = std::to_string(static_cast<int>(c.unit));
    std::string command = "'";
    command.append(fs::canonical("/proc/self/exe").string()).append("' --probe ").append(unit);
    command.append(" '").append(file.string()).append("'");
    FILE* child = popen(command.c_str(), "r");
    long long peak = -1;
    double seconds = 0;
    int decoded = 0;
    if (child == nullptr || std::fscanf(child, "%lld %lf %d", &peak, &seconds, &decoded) != 3) {
      std::printf("%s: the probe failed\n", c.name);
      if (child != nullptr) pclose(child);
      continue;
    }
    pclose(child);
    std::printf("%s: %zu bytes, %s\n", c.name, body.size(), decoded ? "decoded" : "refused");
    std::printf("hostile.%s.peak = %.3f (goal <= 1.1)\n", c.name,
                static_cast<double>(peak) / static_cast<double>(kLimit));
    std::printf("hostile.%s.seconds = %.3f s\n", c.name, seconds);
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return 0;
}
