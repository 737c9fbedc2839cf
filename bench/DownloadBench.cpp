// The memory a refused download takes: a 300 MiB body, with and without its length
// declared, and a gzip body that decodes to 300 MiB, against the 256 MiB cap. Each fetch runs in a
// fresh process (the probe), so its peak resident size is its own; the server runs here.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "BenchMain.h"
#include "LocalServer.h"

extern char** environ;

namespace {

constexpr int64_t kBody = int64_t{300} << 20;

LocalServer* server = nullptr;

// `size` zero bytes in a gzip stream: a few hundred kB.
std::string GzipZeros(int64_t size) {
  z_stream z = {};
  deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  for (int64_t left = size; left >= 0;) {
    const int64_t n = std::min<int64_t>(left, zeros.size());
    left -= n;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return out;
}

const bool environmentSet = bench::SetEnvironment([](int&, char**) {
  auto s = std::make_shared<LocalServer>();
  s->Route("/sized", {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) +
                          "\r\nConnection: close\r\n\r\n",
                      0, false, kBody});
  s->Route("/unsized", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 0, false, kBody});
  s->Route("/gzip-bomb", {Response("200 OK", GzipZeros(kBody), "Content-Encoding: gzip\r\n")});
  server = s.get();
  return std::shared_ptr<void>(s);
});

struct Probe {
  long peakKB = -1, afterKB = -1, beforeKB = -1;
  int whole = -1;
};

Probe RunProbe(const std::string& address) {
  Probe p;
  int out[2];
  if (pipe(out) != 0) return p;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string probe = IMAGEVCL_DOWNLOAD_PROBE;
  char* args[] = {const_cast<char*>(probe.c_str()), const_cast<char*>(address.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned == 0) {
    std::unique_ptr<FILE, int (*)(FILE*)> in(fdopen(out[0], "r"), &fclose);
    if (in &&
        std::fscanf(in.get(), "%ld %ld %ld %d", &p.peakKB, &p.afterKB, &p.beforeKB, &p.whole) != 4)
      p = {};
    int status = 0;
    waitpid(pid, &status, 0);
  } else {
    close(out[0]);
  }
  return p;
}

void BM_RefusedBody(benchmark::State& state, const char* path) {
  setenv("no_proxy", "127.0.0.1", 1);
  Probe p;
  for (auto _ : state) p = RunProbe(server->Url(path));
  if (p.peakKB < 0) return state.SkipWithError("the probe did not report");
  if (p.whole != 0) return state.SkipWithError("a body over the cap was taken");
  state.counters["peak_MiB"] = p.peakKB / 1024.0;
  state.counters["after_MiB"] = p.afterKB / 1024.0;
  state.counters["before_MiB"] = p.beforeKB / 1024.0;
}

BENCHMARK_CAPTURE(BM_RefusedBody, sized, "/sized")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefusedBody, unsized, "/unsized")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefusedBody, gzip_bomb, "/gzip-bomb")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
