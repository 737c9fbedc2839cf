#include "platform/codec/WorkerThreads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace platform::codec {

namespace {

// The threads not taken. As many as there are processors: a caller that hands its
// work to threads waits for them, and one that works beside them takes one fewer.
std::atomic<int>& Spare() {
  static std::atomic<int> spare(ProcessorsAvailable());
  return spare;
}

}  // namespace

int ProcessorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

WorkerThreads::WorkerThreads(int wanted) {
  std::atomic<int>& spare = Spare();
  int left = spare.load(std::memory_order_relaxed);
  int take = 0;
  do {
    take = std::clamp(wanted, 0, std::max(left, 0));
  } while (take > 0 && !spare.compare_exchange_weak(left, left - take, std::memory_order_relaxed));
  count_ = take;
}

WorkerThreads::~WorkerThreads() {
  if (count_ > 0) Spare().fetch_add(count_, std::memory_order_relaxed);
}

bool RunInBands(int rows, int minRows, const std::function<bool(int first, int end)>& band) {
  if (rows <= 0) return true;
  minRows = std::max(minRows, 1);
  // Several bands a thread, so that a thread slowed by others still ends near the rest.
  const int most = (rows + minRows - 1) / minRows;
  const WorkerThreads workers(std::min(ProcessorsAvailable(), most) - 1);
  const int threads = workers.Count() + 1;
  const int bands = std::min(most, threads * 4);
  const int bandRows = (rows + bands - 1) / bands;
  std::atomic<int> next(0);
  std::atomic<bool> ok(true);
  const auto work = [&] {
    for (int b = next.fetch_add(1); b < bands && ok.load(std::memory_order_relaxed);
         b = next.fetch_add(1)) {
      const int first = b * bandRows;
      if (first >= rows) break;
      if (!band(first, std::min(rows, first + bandRows))) ok.store(false);
    }
  };
  std::vector<std::jthread> started;
  started.reserve(static_cast<size_t>(workers.Count()));
  try {
    for (int i = 0; i < workers.Count(); ++i) started.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started and this one do the rest.
  }
  work();
  started.clear();  // joins them
  return ok.load();
}

}  // namespace platform::codec
