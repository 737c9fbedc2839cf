// How much of a picture is on screen while its body still arrives: a 4.4 MB PNG
// (1800 x 1450, noisy as a photo) sent at 4 MB/s by bench/paced_server.py, loaded in the
// picture area, and the share of its rows the area shows once 60 % of the transfer's time
// has passed (arrival.rows_at_60pct, in %, goal at least 40), beside the whole load's time
// and the body's size.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "BenchPictures.h"
#include "LoopbackPort.h"
#include "PictureArea.h"
#include "platform/ArrivingPicture.h"

namespace {

constexpr double kRate = 4e6;  // bytes a second
constexpr int kWidth = 1800, kHeight = 1450;

using bench::Accepts;
using bench::FreePort;

// Smooth light over the picture with noise on it, which keeps the PNG near 4.4 MB.
QImage Photo() {
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  uint32_t state = 2024;
  for (int y = 0; y < kHeight; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const int n = static_cast<int>(state >> 26) - 32;  // -32..31
      const int r = 40 + x * 180 / kWidth + n, g = 60 + y * 150 / kHeight + n,
                b = 200 - (x + y) * 150 / (kWidth + kHeight) + n;
      line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
    }
  }
  return img;
}

struct Environment {
  std::shared_ptr<void> app;
  QTemporaryDir dir;
  QProcess server;
  std::string address;
  qint64 bytes = 0;
  ~Environment() {
    if (server.state() == QProcess::NotRunning) return;
    server.terminate();
    server.waitForFinished(3000);
  }
};
Environment* environment = nullptr;

[[maybe_unused]] const bool environmentSet = bench::SetEnvironment([](int& argc, char** argv) {
  auto env = std::make_shared<Environment>();
  env->app = bench::MakeQtApplication(argc, argv);
  const QString path = env->dir.filePath(QStringLiteral("photo.png"));
  Photo().save(path, "PNG");
  env->bytes = QFileInfo(path).size();
  const quint16 port = FreePort();
  env->server.setStandardOutputFile(QProcess::nullDevice());
  env->server.setStandardErrorFile(QProcess::nullDevice());
  env->server.start(QStringLiteral("python3"),
                    {QStringLiteral(IMAGEVCL_BENCH_SOURCE "/paced_server.py"),
                     QString::number(port), env->dir.path(), QString::number(kRate, 'f', 0)});
  bool ready = env->server.waitForStarted(5000);
  for (int i = 0; ready && i < 100 && !Accepts(port); ++i) QThread::msleep(50);
  if (ready && Accepts(port))
    env->address = "http://127.0.0.1:" + std::to_string(port) + "/photo.png";
  environment = env.get();
  return std::shared_ptr<void>(env);
});

// The arriving picture over the panel, while there is one.
const platform::ArrivingPicture* Arriving(const TZVImageVCL& image) {
  for (const platform::Control* c : image.Panel->Children())
    if (const auto* a = dynamic_cast<const platform::ArrivingPicture*>(c)) return a;
  return nullptr;
}

void BM_ArrivalPaced(benchmark::State& state) {
  if (environment == nullptr || environment->address.empty()) {
    state.SkipWithError("no paced server");
    return;
  }
  const double transferMs = environment->bytes / kRate * 1000;
  double share = 0, loadMs = 0;
  int runs = 0;
  for (auto _ : state) {
    bench::PictureArea area(747, 529);
    area.Mode(TZVImageVCL::ScaleMin);
    // Every 10 ms of the wait: the rows the area shows.
    std::vector<std::pair<double, int>> seen;
    QElapsedTimer clock;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const platform::ArrivingPicture* a = Arriving(area.image);
      seen.emplace_back(clock.nsecsElapsed() / 1e6, a != nullptr ? a->Rows() : 0);
    });
    clock.start();
    timer.start();
    area.Load(environment->address);
    timer.stop();
    loadMs += clock.nsecsElapsed() / 1e6;
    int rows = 0;
    for (const auto& [ms, r] : seen)
      if (ms <= 0.6 * transferMs) rows = r;
    share += 100.0 * rows / kHeight;
    ++runs;
    if (area.image.Source.Height() != kHeight) state.SkipWithError("the picture did not load");
  }
  state.counters["rows_at_60pct"] = share / runs;
  state.counters["load_ms"] = loadMs / runs;
  state.counters["body_mb"] = environment->bytes / 1e6;
}
BENCHMARK(BM_ArrivalPaced)->Name("arrival")->Unit(benchmark::kMillisecond);

}  // namespace
