// What a load costs once the host's connection stands: from the address sent to the
// picture area (a key or click on the address list) to the small picture painted, over
// a kept connection on loopback, plain and TLS; beside it the same over TLS when the
// server closes every connection (each load connects anew, resuming the host's TLS
// session with the trusted store kept); and the tunnels eight loads from one host open
// through an HTTPS proxy (connect_proxy.py beside this file).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QProcess>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "BenchMain.h"
#include "BenchPictures.h"
#include "LocalServer.h"
#include "PictureArea.h"

namespace {

struct Environment {
  std::shared_ptr<void> app;
  std::string picture;  // the small picture's bytes
  std::unique_ptr<LocalServer> plain, secure, closing;
};
Environment* environment = nullptr;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

[[maybe_unused]] const bool environmentSet = bench::SetEnvironment([](int& argc, char** argv) {
  auto env = std::make_shared<Environment>();
  env->app = bench::MakeQtApplication(argc, argv);
  env->picture = ReadFile(bench::TinyPicturePath());
  const std::string tls = IMAGEVCL_BENCH_TLS;
  const LocalServer::Tls certificate{tls + "/good.pem", tls + "/server.key"};
  // The servers' own authority alone, as one bundle: the store curl parses once and keeps.
  setenv("SSL_CERT_FILE", (tls + "/ca.pem").c_str(), 1);
  unsetenv("SSL_CERT_DIR");
  unsetenv("CURL_CA_BUNDLE");
  env->plain = std::make_unique<LocalServer>();
  env->secure = std::make_unique<LocalServer>(certificate);
  env->closing = std::make_unique<LocalServer>(certificate);
  for (LocalServer* s : {env->plain.get(), env->secure.get()})
    s->Route("/small.png",
             Kept(KeptResponse("200 OK", env->picture, "Content-Type: image/png\r\n")));
  env->closing->Route("/small.png",
                      {Response("200 OK", env->picture, "Content-Type: image/png\r\n")});
  environment = env.get();
  return std::shared_ptr<void>(env);
});

bool Shown(bench::PictureArea& area, int paints) {
  return area.image.Source.Width() == 16 && area.image.Count == 1 && area.paints.n > paints;
}

// One load a run, timed from doLoad to the panel painted, after one untimed load that
// opens the connection. connections: what the server accepted over all loads.
void KeyToShown(benchmark::State& state, std::unique_ptr<LocalServer> Environment::*server) {
  if (environment == nullptr) return state.SkipWithError("no environment");
  setenv("no_proxy", "127.0.0.1", 1);
  LocalServer& s = *(environment->*server);
  const std::string address = s.Url("/small.png");
  bench::PictureArea area(640, 480);
  area.Load(address);
  area.Paint();
  if (area.image.Source.Width() != 16) return state.SkipWithError("the first load failed");
  const int before = s.Connections();
  for (auto _ : state) {
    const int paints = area.paints.n;
    area.Load(address);
    area.Paint();
    if (!Shown(area, paints)) {
      state.SkipWithError("the load failed");
      break;
    }
  }
  state.counters["connections"] = s.Connections() - before;
}

// Eight loads from one host through the proxy, once.
void TunnelsForEightLoads(benchmark::State& state) {
  if (environment == nullptr) return state.SkipWithError("no environment");
  QProcess proxy;
  proxy.setStandardErrorFile(QProcess::nullDevice());
  proxy.start(QStringLiteral("python3"),
              {QStringLiteral(IMAGEVCL_BENCH_SOURCE "/connect_proxy.py")});
  QByteArray said;
  while (!said.contains('\n') && proxy.waitForReadyRead(5000))
    said += proxy.readAllStandardOutput();
  if (!said.startsWith("port ")) return state.SkipWithError("the proxy did not start");
  const QByteArray port = said.mid(5, said.indexOf('\n') - 5);
  setenv("https_proxy", ("http://127.0.0.1:" + port.toStdString()).c_str(), 1);
  setenv("no_proxy", "", 1);
  LocalServer& s = *environment->secure;
  const int before = s.Connections();
  int shown = 0;
  bench::PictureArea area(640, 480);
  for (auto _ : state)
    for (int i = 0; i < 8; ++i) {
      const int paints = area.paints.n;
      area.Load(s.Url("/small.png"));
      area.Paint();
      shown += Shown(area, paints) ? 1 : 0;
    }
  unsetenv("https_proxy");
  setenv("no_proxy", "127.0.0.1", 1);
  proxy.waitForReadyRead(100);
  said += proxy.readAllStandardOutput();
  proxy.kill();
  proxy.waitForFinished(3000);
  if (shown != 8) return state.SkipWithError("a load through the proxy failed");
  state.counters["tunnels"] = said.count("tunnel ");
  state.counters["connections"] = s.Connections() - before;
}

BENCHMARK_CAPTURE(KeyToShown, reuse_small_http, &Environment::plain)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50);
BENCHMARK_CAPTURE(KeyToShown, reuse_small_https, &Environment::secure)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50);
BENCHMARK_CAPTURE(KeyToShown, closed_small_https, &Environment::closing)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50);
BENCHMARK(TunnelsForEightLoads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
