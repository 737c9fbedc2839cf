// An animation playing in the picture area: the share of one core the program spends on
// it (decoding each frame as it comes due, composing it, showing it and painting it),
// the paints of the picture against the frames that came due, and the resident memory
// the load and the playing add, beside the size of one canvas; how late the frames
// were on screen against their due times, and the frames skipped; for an AVIF sequence,
// whose frames are decoded in the decoder program, that program's share of a core and
// its peak resident memory (the program's own run included) too.
// A 640 x 480 GIF at 20 frames a second, 800 small frames at 50 a second, a 4000 x 3000
// APNG at 5, and a 1920 x 1080 AVIF sequence at 10 (made by avifenc).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ApngWriter.h"
#include "BenchMain.h"
#include "BenchPictures.h"
#include "GifWriter.h"
#include "PictureArea.h"
#include "ResidentMemory.h"

namespace {

[[maybe_unused]] const bool environmentSet = bench::SetEnvironment(
    [](int& argc, char** argv) { return bench::MakeQtApplication(argc, argv); });

// Frames of moving colour bands over a fixed pattern, each frame the whole canvas, as
// a screen recording or a rendered loop is.
std::string MovingBands(int width, int height, int frames, int delayCs) {
  codec_test::GifAnimation gif;
  gif.width = width, gif.height = height;
  gif.loops = 0;
  for (int i = 0; i < 256; ++i)
    gif.globalTable.push_back(static_cast<uint32_t>(i * 0x010305) & 0xFFFFFF);
  for (int f = 0; f < frames; ++f) {
    codec_test::GifFrame frame = codec_test::SolidFrame(0, 0, width, height, 0, 1, delayCs);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        frame.indices[static_cast<size_t>(y) * width + x] =
            static_cast<uint8_t>(((x + f * 4) / 16 + (y / 24) * 3) * 7 + ((x ^ y) & 3));
    gif.frames.push_back(std::move(frame));
  }
  return codec_test::WriteGif(gif);
}

// The paints of the picture, and how late each new frame was on screen: the paint is
// done here, and a frame counts as shown once it is over. A frame handed to the picture
// but never painted (the next one came first) counts as skipped, as one the animation
// passed over does.
struct PaintTiming : QObject {
  const platform::Animation* animation = nullptr;
  int n = 0;
  uint64_t seen = 0;       // the frames shown when the picture was last painted
  uint64_t unpainted = 0;  // frames shown and replaced before any paint
  std::vector<double> lateMs;

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    ++n;
    watched->event(e);
    const platform::Animation::Timing t = animation->FrameTiming();
    if (t.shown != seen) {
      using namespace std::chrono;
      const double now =
          duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
      lateMs.push_back(now - static_cast<double>(t.lastDueMs));
      unpainted += t.shown - seen - 1;
      seen = t.shown;
    }
    return true;
  }
  // The share `q` of the lateness, from the sorted figures.
  double Late(double q) const {
    if (lateMs.empty()) return 0;
    std::vector<double> sorted = lateMs;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5)];
  }
};

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A large APNG: the same bands in straight RGBA, each frame the whole canvas.
std::string LargeBands(int width, int height, int frames, int delayCs) {
  std::vector<codec_test::ApngFrame> list;
  for (int f = 0; f < frames; ++f) {
    codec_test::ApngFrame frame = codec_test::SolidApngFrame(0, 0, width, height, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        frame.pixels[static_cast<size_t>(y) * width + x] =
            0xFF000000u | static_cast<uint32_t>(((x + f * 64) / 128 + y / 96) * 0x0F0713);
    frame.delayNum = static_cast<uint16_t>(delayCs), frame.delayDen = 100;
    list.push_back(std::move(frame));
  }
  const std::vector<uint8_t> png = codec_test::WriteApng(width, height, list, 0);
  return std::string(png.begin(), png.end());
}

// An AVIF sequence of the same bands, opaque, lossy as a camera's or a converter's; empty
// when avifenc fails.
std::string AvifBands(int width, int height, int frames, int delayCs) {
  QTemporaryDir dir;
  std::string inputs;
  for (int f = 0; f < frames; ++f) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width; ++x)
        row[x] = 0xFF000000u | static_cast<uint32_t>(((x + f * 64) / 128 + y / 96) * 0x0F0713);
    }
    const QString name = dir.filePath(QString("f%1.png").arg(f));
    if (!image.save(name)) return {};
    inputs += " '" + name.toStdString() + "'";
  }
  const std::string out = dir.filePath("anim.avif").toStdString();
  const std::string command = "avifenc -s 10 -j all --timescale 100 --duration " +
                              std::to_string(delayCs) + inputs + " '" + out + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This process's decoder programs.
std::vector<pid_t> Decoders() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string id = entry.path().filename().string();
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (stat.find("(imagevcl-decode") == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == std::to_string(getpid()) && state != "Z") found.push_back(std::stoi(id));
  }
  return found;
}

// The decoders' CPU seconds, and below their peak resident sizes in kB, summed.
double DecodersCpuSeconds() {
  double seconds = 0;
  for (const pid_t pid : Decoders()) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After the name: the state, ten fields, then the user and system times in ticks.
    std::istringstream rest(stat.substr(stat.rfind(')') + 1));
    std::string skipped;
    for (int i = 0; i < 11; ++i) rest >> skipped;
    double user = 0, system = 0;
    rest >> user >> system;
    seconds += (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return seconds;
}
long DecodersPeakKB() {
  long kb = 0;
  for (const pid_t pid : Decoders()) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) kb += std::stol(line.substr(6));
  }
  return kb;
}

using Maker = std::string (*)(int width, int height, int frames, int delayCs);

void play(benchmark::State& state, Maker make, const char* extension, int width, int height,
          int frames, int delayCs) {
  const std::string path = QCoreApplication::applicationDirPath().toStdString() + "/anim_" +
                           std::to_string(width) + "x" + std::to_string(frames) + extension;
  {
    QFile f(QString::fromStdString(path));
    const std::string body = make(width, height, frames, delayCs);
    if (body.empty()) return state.SkipWithError("cannot make the animation");
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(body.data(), qint64(body.size())) != qint64(body.size()))
      return state.SkipWithError("cannot write the animation");
  }
  bench::PictureArea area(747, 390);
  const long before = bench::StatusKB("VmRSS");
  bench::ResetPeak();
  area.Load("file://" + path);
  if (area.image.Count != static_cast<uint32_t>(frames) || !area.image.Playing)
    return state.SkipWithError("the animation did not load");
  // The frames shown are counted by the paints of the picture, which wake nothing.
  PaintTiming paints;
  paints.animation = area.image.Playing.get();
  platform::qt::WidgetOf(area.image.Image)->installEventFilter(&paints);
  constexpr int kSeconds = 4;
  double cpu = 0;
  int due = 0;
  long grown = 0;
  double decoderCpu = 0;
  for (auto _ : state) {
    const double startCpu = CpuSeconds(), startDecoders = DecodersCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(kSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    cpu += CpuSeconds() - startCpu;
    decoderCpu += DecodersCpuSeconds() - startDecoders;
    due += kSeconds * 100 / delayCs;
    grown = std::max(grown, bench::StatusKB("VmHWM") - before);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["cpu_percent"] = 100 * cpu / (n * kSeconds);
  state.counters["paints_per_frame_percent"] = 100.0 * paints.n / due;
  // How late each frame was on screen against its due time, and the frames not shown.
  state.counters["late_median_ms"] = paints.Late(0.5);
  state.counters["late_p99_ms"] = paints.Late(0.99);
  state.counters["late_worst_ms"] = paints.Late(1);
  state.counters["skipped_frames"] =
      static_cast<double>(paints.unpainted + area.image.Playing->FrameTiming().passedOver);
  // The most the load and the playing held at once: the picture, its view, and the
  // canvases of the frames.
  state.counters["added_mb"] = grown / 1024.0;
  state.counters["canvas_mb"] = width * height * 4 / 1048576.0;
  if (std::string(extension) == ".avif") {
    state.counters["decoder_cpu_percent"] = 100 * decoderCpu / (n * kSeconds);
    state.counters["decoder_peak_mb"] = DecodersPeakKB() / 1024.0;
  }
}
BENCHMARK_CAPTURE(play, Gif640x480At20fps, MovingBands, ".gif", 640, 480, 40, 5)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(play, Gif800FramesAt50fps, MovingBands, ".gif", 200, 150, 800, 2)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_CAPTURE(play, Apng4000x3000At5fps, LargeBands, ".png", 4000, 3000, 4, 20)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_CAPTURE(play, Avif1920x1080At10fps, AvifBands, ".avif", 1920, 1080, 8, 10)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
