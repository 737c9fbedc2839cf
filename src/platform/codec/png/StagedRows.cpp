#include "platform/codec/png/StagedRows.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform::codec::png {

namespace {

// The farthest back deflate data may copy from.
constexpr size_t kWindow = 32768;

// Below this much inflated data a thread costs more than it saves.
constexpr size_t kThreadedBytes = size_t{4} << 20;

// The thread wakes for this many rows at a time (or for the last ones): each wake-up
// costs the inflating thread a system call.
constexpr size_t kRowsAWake = 8;

}  // namespace

StagedRows::StagedRows(const PngStaging& staging, PngScanlines& rows)
    : staging_(staging),
      rows_(rows),
      total_(staging.inflatedRow > 0 ? staging.bytes / staging.inflatedRow : 0) {
  if (staging.bytes < kThreadedBytes || std::thread::hardware_concurrency() < 2) return;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: the rows are taken on the caller's.
  }
}

StagedRows::~StagedRows() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  more_.notify_one();
  thread_.join();
}

size_t StagedRows::Takeable(size_t produced, bool last) const {
  size_t n = std::min(produced / staging_.inflatedRow, total_);
  const size_t end = staging_.at + produced;
  if (!last) n = std::min(n, end > kWindow ? (end - kWindow) / staging_.targetRow : 0);
  return n;
}

bool StagedRows::TakeUpTo(size_t limit) {
  const uint8_t* const staged = staging_.block + staging_.at;
  for (; taken_ < limit; ++taken_)
    if (!rows_.Take(staged + taken_ * staging_.inflatedRow, staging_.inflatedRow)) return false;
  return true;
}

bool StagedRows::Inflated(size_t produced, bool last) {
  if (!thread_.joinable()) {
    if (!failed_ && !TakeUpTo(Takeable(produced, last))) failed_ = true;
    return !failed_;
  }
  bool wake;
  {
    const std::lock_guard lock(mutex_);
    produced_ = produced;
    last_ = last;
    if (failed_) return false;
    wake = waiting_ && Takeable(produced_, last_) >= wanted_;
  }
  if (wake) more_.notify_one();
  return true;
}

bool StagedRows::Finish() {
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      if (!last_) stop_ = true;  // its rows will never all be there
    }
    more_.notify_one();
    thread_.join();
  }
  return !failed_ && taken_ == total_;
}

// Fresh memory is cleared by the kernel where it is first written. Faulted in here,
// ahead of inflate, that work leaves the inflating thread; the contents stay as they
// are, so inflate may write the same pages at the same time.
void StagedRows::FaultInAhead() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr uintptr_t kPage = 4096;
  constexpr size_t kStep = size_t{2} << 20;
  const auto start = reinterpret_cast<uintptr_t>(staging_.block + staging_.at) & ~(kPage - 1);
  const auto end = reinterpret_cast<uintptr_t>(staging_.block + staging_.at + staging_.bytes);
  for (uintptr_t at = start; at < end; at += kStep) {
    {
      const std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    if (madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(kStep, end - at),
                MADV_POPULATE_WRITE) != 0)
      return;  // an older kernel: inflate faults the pages in itself
  }
#endif
}

void StagedRows::Run() {
  FaultInAhead();
  std::unique_lock lock(mutex_);
  while (taken_ < total_) {
    wanted_ = std::min(taken_ + kRowsAWake, total_);
    while (!stop_ && Takeable(produced_, last_) < (last_ ? taken_ + 1 : wanted_)) {
      waiting_ = true;
      more_.wait(lock);
      waiting_ = false;
    }
    if (stop_) return;
    const size_t limit = Takeable(produced_, last_);
    lock.unlock();
    const bool ok = TakeUpTo(limit);
    lock.lock();
    if (!ok) {
      failed_ = true;
      return;
    }
  }
}

}  // namespace platform::codec::png
