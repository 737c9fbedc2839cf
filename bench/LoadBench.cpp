// The cost of a load in the picture area, as a user waits for it: from the address to
// the picture laid out and painted once, and the memory a load takes beyond what stood
// before it. Both pictures, each over three links: an HTTP server on 127.0.0.1 as fast
// as it goes (load_), one that sends the body at 10 MB/s (paced_), and the file on disk
// (local_). bench/peers hands over the servers it times the peer viewers against
// (IMAGEVCL_BENCH_LOOPBACK and IMAGEVCL_BENCH_PACED, each an http:// base address);
// alone, the program starts its own.
#include <benchmark/benchmark.h>
#include <chrono>

#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "BenchMain.h"
#include "BenchPictures.h"
#include "LoopbackPort.h"
#include "PictureArea.h"
#include "ResidentMemory.h"

namespace {

using bench::Accepts;
using bench::FreePort;

// A python3 server in a process of its own (serving costs this process nothing):
// http.server, or the paced one beside this file.
class PictureServer {
 public:
  PictureServer(const QString& dir, bool paced) {
    port_ = FreePort();  // free now; the server takes it a moment later
    if (port_ == 0) return;
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());  // one log line per request
    const QString port = QString::number(port_);
    const QStringList arguments =
        paced ? QStringList{QStringLiteral(IMAGEVCL_BENCH_SOURCE "/paced_server.py"), port, dir}
              : QStringList{QStringLiteral("-m"),
                            QStringLiteral("http.server"),
                            QStringLiteral("--bind"),
                            QStringLiteral("127.0.0.1"),
                            port,
                            QStringLiteral("--directory"),
                            dir};
    process_.start(QStringLiteral("python3"), arguments);
    if (!process_.waitForStarted(5000)) return;
    for (int i = 0; i < 100 && !ready_; ++i) {
      ready_ = Accepts(port_);
      if (!ready_) QThread::msleep(50);
    }
  }
  ~PictureServer() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  // The base address, or empty when the server did not come up.
  std::string Base() const { return ready_ ? "http://127.0.0.1:" + std::to_string(port_) : ""; }

 private:
  QProcess process_;
  quint16 port_ = 0;
  bool ready_ = false;
};

enum class Link { kLoopback, kPaced, kLocal };

struct Environment {
  std::shared_ptr<void> app;
  // The servers go first, while the application stands.
  std::unique_ptr<PictureServer> loopback, paced;
  std::string loopbackBase, pacedBase, folder;
};
Environment* environment = nullptr;

std::string Given(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

[[maybe_unused]] const bool environmentSet = bench::SetEnvironment([](int& argc, char** argv) {
  auto env = std::make_shared<Environment>();
  env->app = bench::MakeQtApplication(argc, argv);
  const QFileInfo big(QString::fromStdString(bench::BigPicturePath()));
  bench::RgbPicturePath();  // in the same folder
  bench::TinyPicturePath();
  env->folder = big.absolutePath().toStdString();
  env->loopbackBase = Given("IMAGEVCL_BENCH_LOOPBACK");
  env->pacedBase = Given("IMAGEVCL_BENCH_PACED");
  if (env->loopbackBase.empty()) {
    env->loopback = std::make_unique<PictureServer>(big.absolutePath(), false);
    env->loopbackBase = env->loopback->Base();
  }
  if (env->pacedBase.empty()) {
    env->paced = std::make_unique<PictureServer>(big.absolutePath(), true);
    env->pacedBase = env->paced->Base();
  }
  environment = env.get();
  return std::shared_ptr<void>(env);
});

// Where `file` of the pictures' folder is over `link`; empty without a server.
std::string AddressOf(Link link, const std::string& file) {
  if (environment == nullptr) return "";
  switch (link) {
    case Link::kLoopback:
      return environment->loopbackBase.empty() ? "" : environment->loopbackBase + "/" + file;
    case Link::kPaced:
      return environment->pacedBase.empty() ? "" : environment->pacedBase + "/" + file;
    case Link::kLocal:
      return environment->folder + "/" + file;
  }
  return "";
}

// ---------------------------------------------------------------- memory

using bench::ResetPeak;
using bench::StatusKB;

// ---------------------------------------------------------------- load

struct Shown {
  const char* file;
  int width, height;
};
constexpr Shown kBig{"photo_6000x4000.png", bench::kBigWidth, bench::kBigHeight};
constexpr Shown kRgb{"photo_5120x2880_rgb.png", bench::kRgbWidth, bench::kRgbHeight};

// Loads `address` into `area` once a run, each timed from doLoad to the first paint of
// the panel done, after `between` when one is given (not timed); the picture must come
// out `width` x `height`, one frame, and be painted. peak_rss_over_picture: the worst of
// the runs, the resident high-water mark during the load beyond what was resident when
// it began, in decoded 32-bit pictures.
void TimeLoads(benchmark::State& state, bench::PictureArea& area, const std::string& address,
               const std::string& between, int width, int height) {
  double peak = 0;
  int sharpened = 0;
  double wholeSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!between.empty()) {
      area.Load(between);
      area.Paint();
    }
    if (!ResetPeak()) return state.SkipWithError("cannot measure the peak memory");
    const long before = StatusKB("VmRSS");
    const int paints = area.paints.n;
    state.ResumeTiming();
    area.Load(address);
    area.Paint();
    state.PauseTiming();
    // A reduced first paint is what the load's time counts; the whole picture behind it
    // comes after, and its time to the screen and its memory count too.
    const auto painted = std::chrono::steady_clock::now();
    const bool reduced = area.Reduced();
    if (reduced && !area.WaitForWhole()) {
      state.SkipWithError("the whole picture did not follow the reduced one");
      break;
    }
    if (reduced) {
      ++sharpened;
      wholeSeconds +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - painted).count();
    }
    peak = std::max(peak, (StatusKB("VmHWM") - before) * 1024.0 / (4.0 * width * height));
    if (area.image.Source.Width() != width || area.image.Source.Height() != height ||
        area.image.Count != 1) {
      state.SkipWithError("the load failed");
      break;
    }
    // Mode Center fits the picture into the panel: its middle is picture, not background.
    if (area.paints.n == paints || area.ShownPixel(960, 540) == bench::PictureArea::kGrey) {
      state.SkipWithError("the picture was not painted");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["peak_rss_over_picture"] = peak;
  // From the reduced paint to the whole picture painted, on average; 0 when every load
  // was shown whole at once.
  state.counters["whole_after_ms"] = sharpened > 0 ? wholeSeconds * 1000 / sharpened : 0;
}

// One load a run over the picture loaded before it (TimeLoads); the first run's load
// comes over a small picture.
void Load(benchmark::State& state, Link link, Shown shown) {
  const std::string address = AddressOf(link, shown.file);
  if (address.empty()) return state.SkipWithError("no server");
  bench::PictureArea area(1920, 1080);
  // Whatever the first fetch of the process sets up, and the first paint, are not
  // part of a load.
  area.Load(AddressOf(link, "tiny_16x16.png"));
  area.Paint();
  if (area.image.Source.Width() != 16) return state.SkipWithError("the small load failed");
  TimeLoads(state, area, address, "", shown.width, shown.height);
}

void Register(const char* name, Link link, Shown shown, int iterations) {
  benchmark::RegisterBenchmark(name, Load, link, shown)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(iterations);
}

// The photo in the formats people keep photos in, 4000 x 3000, each made by bench/peers
// into the pictures' folder from the RGB photo, with a 16 x 16 one of the same format
// to load before it (tiny.EXT); loaded from the disk.
struct Photo {
  const char* name;
  const char* file;
  const char* tiny;
};
constexpr Photo kPhotos[] = {
    {"local_photo_jpeg_420", "photo_4000x3000_420.jpg", "tiny_16x16.jpg"},
    {"local_photo_jpeg_444", "photo_4000x3000_444.jpg", "tiny_16x16.jpg"},
    {"local_photo_jpeg_progressive", "photo_4000x3000_progressive.jpg", "tiny_16x16.jpg"},
    {"local_photo_webp_lossy", "photo_4000x3000_lossy.webp", "tiny_16x16.webp"},
    {"local_photo_webp_lossless", "photo_4000x3000_lossless.webp", "tiny_16x16.webp"},
    {"local_photo_heic", "photo_4000x3000.heic", "tiny_16x16.heic"},
    {"local_photo_heic_grid", "photo_4000x3000_grid.heic", "tiny_16x16.heic"},
    {"local_photo_avif", "photo_4000x3000.avif", "tiny_16x16.avif"},
    {"local_photo_jxl", "photo_4000x3000.jxl", "tiny_16x16.jxl"},
};

// Each run steps from the small picture of the photo's format to the photo (TimeLoads);
// skipped when bench/peers has not made it.
void LoadPhoto(benchmark::State& state, const Photo& photo) {
  if (environment == nullptr ||
      !QFileInfo::exists(QString::fromStdString(environment->folder + "/" + photo.file)))
    return state.SkipWithError("no such photo: bench/peers makes it");
  bench::PictureArea area(1920, 1080);
  area.Load(AddressOf(Link::kLocal, photo.tiny));
  area.Paint();
  if (area.image.Source.Width() != 16) return state.SkipWithError("the small load failed");
  TimeLoads(state, area, AddressOf(Link::kLocal, photo.file), AddressOf(Link::kLocal, photo.tiny),
            4000, 3000);
}

// A paced load of the larger picture takes 3.4 s: fewer of those.
[[maybe_unused]] const bool registered = [] {
  for (const Photo& photo : kPhotos)
    benchmark::RegisterBenchmark(photo.name, LoadPhoto, photo)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(7);
  Register("load_6000x4000", Link::kLoopback, kBig, 5);
  Register("load_5120x2880", Link::kLoopback, kRgb, 5);
  Register("paced_6000x4000", Link::kPaced, kBig, 2);
  Register("paced_5120x2880", Link::kPaced, kRgb, 3);
  Register("local_6000x4000", Link::kLocal, kBig, 5);
  Register("local_5120x2880", Link::kLocal, kRgb, 5);
  return true;
}();

}  // namespace
