// The cost of a load in the picture area: from the address to the picture laid out
// and painted once, against the decode of the same bytes alone, and the memory a
// load takes beyond what stood before it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "BenchMain.h"
#include "BenchPictures.h"
#include "PictureArea.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

constexpr double kPictureBytes = double{bench::kBigWidth} * bench::kBigHeight * 4;

sockaddr_in Loopback(quint16 port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

quint16 FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  quint16 port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool Accepts(quint16 port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in address = Loopback(port);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// python3's http.server in a process of its own: serving costs this process nothing.
class PictureServer {
 public:
  explicit PictureServer(const QString& dir) {
    port_ = FreePort();  // free now; the server takes it a moment later
    if (port_ == 0) return;
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());  // one log line per request
    process_.start(
        QStringLiteral("python3"),
        {QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
         QStringLiteral("127.0.0.1"), QString::number(port_), QStringLiteral("--directory"), dir});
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
  bool Ready() const { return ready_; }
  std::string Address(const std::string& file) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + file;
  }

 private:
  QProcess process_;
  quint16 port_ = 0;
  bool ready_ = false;
};

struct Environment {
  std::shared_ptr<void> app;
  std::unique_ptr<PictureServer> server;  // goes first, while the application stands
};
PictureServer* server = nullptr;

[[maybe_unused]] const bool environmentSet = bench::SetEnvironment([](int& argc, char** argv) {
  auto env = std::make_shared<Environment>();
  env->app = bench::MakeQtApplication(argc, argv);
  const QFileInfo big(QString::fromStdString(bench::BigPicturePath()));
  bench::TinyPicturePath();  // in the same folder
  env->server = std::make_unique<PictureServer>(big.absolutePath());
  server = env->server.get();
  return std::shared_ptr<void>(env);
});

// ---------------------------------------------------------------- memory

// A field of /proc/self/status in kB, or -1.
long StatusKB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// The peak resident size starts again from the present one.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// The peak resident memory while `step` ran beyond what was resident before it, in
// decoded pictures.
template <typename Step>
double PeakOverPicture(Step&& step) {
  if (!ResetPeak()) return -1;
  const long before = StatusKB("VmRSS");
  step();
  const long peak = StatusKB("VmHWM");
  return (peak - before) * 1024.0 / kPictureBytes;
}

// ---------------------------------------------------------------- decode

const std::string& PictureBytes() {
  static const std::string bytes = [] {
    QFile file(QString::fromStdString(bench::BigPicturePath()));
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    const QByteArray all = file.readAll();
    return std::string(all.constData(), static_cast<size_t>(all.size()));
  }();
  return bytes;
}

// As the picture decoder reads: from the bytes in place, counting frames and asking the
// size before the frame.
QImage Decode(const std::string& bytes) {
  QBuffer buffer;
  buffer.setData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  benchmark::DoNotOptimize(reader.imageCount());
  benchmark::DoNotOptimize(reader.size());
  return reader.read();
}

double decodeSeconds = 0;  // the mean of decode_6000x4000, for the load's ratio

void decode_6000x4000(benchmark::State& state) {
  const std::string& bytes = PictureBytes();
  if (bytes.empty()) return state.SkipWithError("no picture");
  QImageReader::setAllocationLimit(1024);  // as the decoder sets it
  double total = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const QImage image = Decode(bytes);
    total += Seconds(Clock::now() - start);
    if (image.width() != bench::kBigWidth) return state.SkipWithError("did not decode");
  }
  decodeSeconds = total / static_cast<double>(state.iterations());
  state.counters["encoded_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(decode_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ---------------------------------------------------------------- load

void load_6000x4000(benchmark::State& state) {
  if (server == nullptr || !server->Ready()) return state.SkipWithError("no server");
  const std::string address = server->Address("photo_6000x4000.png");
  bench::PictureArea area(1920, 1080);
  // Whatever the first fetch of the process sets up, and the first paint, are not
  // part of a load.
  area.Load(server->Address("tiny_16x16.png"));
  area.Paint();
  if (area.image.Source.Width() != 16) return state.SkipWithError("the small load failed");

  // The first large picture, over the small one.
  const double firstPeak = PeakOverPicture([&] {
    area.Load(address);
    area.Paint();
  });
  if (area.image.Source.Width() != bench::kBigWidth) return state.SkipWithError("load failed");
  // Mode Center fits the picture into the panel: its middle is picture, not background.
  if (area.ShownPixel(960, 540) == bench::PictureArea::kGrey || area.paints.n < 2)
    return state.SkipWithError("the picture was not painted");

  double total = 0, reloadPeak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeak();
    const long before = StatusKB("VmRSS");
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    area.Load(address);
    area.Paint();
    total += Seconds(Clock::now() - start);
    state.PauseTiming();
    reloadPeak = std::max(reloadPeak, (StatusKB("VmHWM") - before) * 1024.0 / kPictureBytes);
    state.ResumeTiming();
    if (area.image.Count != 1) {
      state.SkipWithError("reload failed");
      break;
    }
  }
  if (decodeSeconds == 0) {  // the decode benchmark was filtered out
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(Decode(PictureBytes()));
    decodeSeconds = Seconds(Clock::now() - start) / 3;
  }
  state.counters["peak_rss_over_picture"] = firstPeak;
  state.counters["peak_rss_over_picture_reload"] = reloadPeak;
  state.counters["load_over_decode"] =
      total / static_cast<double>(state.iterations()) / decodeSeconds;
}
BENCHMARK(load_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
