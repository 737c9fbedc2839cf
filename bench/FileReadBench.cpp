// What reading a local file costs a load: a 100 MB file and a 4 kB one read whole
// through the transfer engine into a sink that only counts, each in the page cache
// (read once before). The small file shows what every local load pays besides its
// bytes; first_load_ms, the first read of the process, which also sets up what later
// reads reuse.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchMain.h"
#include "platform/net/Sink.h"
#include "platform/net/Transfer.h"

namespace {

namespace fs = std::filesystem;
using platform::net::Sink;
using platform::net::Transfer;
using platform::net::TransferSettings;

const fs::path kDir = IMAGEVCL_FILE_READ_FILES;
constexpr int64_t kBig = 100'000'000;
constexpr int64_t kSmall = 4096;

struct CountingSink : Sink {
  bool Write(const char*, size_t size) override {
    bytes += static_cast<int64_t>(size);
    return true;
  }
  int64_t bytes = 0;
};

// A file of `size` bytes of a pattern in the benchmark's folder, made once.
std::string File(int64_t size) {
  const fs::path path = kDir / ("file_" + std::to_string(size));
  if (!fs::exists(path) || static_cast<int64_t>(fs::file_size(path)) != size) {
    fs::create_directories(kDir);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 4096);
    for (int64_t left = size; left > 0;) {
      const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(block.size()));
      out.write(block.data(), n);
      left -= n;
    }
  }
  return path.string();
}

// The bytes a read through a transfer gave, -1 when it failed.
int64_t Read(const std::string& path) {
  CountingSink sink;
  Transfer transfer(path, TransferSettings{}, sink);
  transfer.Start({});
  transfer.Join();
  return transfer.Succeeded() ? sink.bytes : -1;
}

double firstLoadMs = -1;

[[maybe_unused]] const bool environmentSet = bench::SetEnvironment([](int&, char**) {
  const std::string small = File(kSmall);
  File(kBig);
  std::ifstream(small).get();  // in the page cache, besides what the first read sets up
  const auto start = std::chrono::steady_clock::now();
  if (Read(small) == kSmall)
    firstLoadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return std::shared_ptr<void>();
});

void ReadWhole(benchmark::State& state, int64_t size) {
  const std::string path = File(size);
  if (Read(path) != size) return state.SkipWithError("the read failed");  // in the cache now
  for (auto _ : state)
    if (Read(path) != size) return state.SkipWithError("the read failed");
  state.SetBytesProcessed(state.iterations() * size);
  if (size == kSmall) state.counters["first_load_ms"] = firstLoadMs;
}

[[maybe_unused]] const bool registered = [] {
  benchmark::RegisterBenchmark("file_read_100MB", ReadWhole, kBig)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("file_read_4kB", ReadWhole, kSmall)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
