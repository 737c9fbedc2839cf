#include "platform/codec/RowConversionQueue.h"

#include <system_error>
#include <utility>

namespace platform::codec {

namespace {
// Beyond this many threads one decoder's rows come too slowly to keep them busy.
constexpr int kMostThreads = 4;
}  // namespace

RowConversionQueue::RowConversionQueue(const ColorConversion* conversion)
    : RowConversionQueue(conversion == nullptr ? RowWork()
                                               : [conversion](uint32_t* row, size_t width) {
                                                   conversion->Convert(row, row, width);
                                                 }) {}

RowConversionQueue::RowConversionQueue(RowWork work)
    : work_(std::move(work)), workers_(work_ ? kMostThreads : 0) {
  try {
    for (int i = 0; i < workers_.Count(); ++i)
      threads_.emplace_back(&RowConversionQueue::Work, this);
  } catch (const std::system_error&) {
    // No more threads to be had: those started, or the adding thread, do the work.
  }
}

RowConversionQueue::~RowConversionQueue() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  added_.notify_all();
  for (std::thread& t : threads_) t.join();
  // Whatever no thread took is done here, so no row is left unconverted.
  for (const Rows& rows : waiting_) Convert(rows);
}

void RowConversionQueue::Convert(const Rows& rows) const {
  for (int i = 0; i < rows.count; ++i) {
    uint32_t* row = rows.first + static_cast<size_t>(i) * rows.stride;
    work_(row, rows.width);
  }
}

void RowConversionQueue::Add(uint32_t* first, size_t stride, int count, size_t width) {
  if (!work_ || count <= 0) return;
  const Rows rows{first, stride, count, width};
  if (threads_.empty()) return Convert(rows);
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(rows);
  }
  added_.notify_one();
}

void RowConversionQueue::Finish() {
  if (threads_.empty()) return;
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return waiting_.empty() && busy_ == 0; });
}

void RowConversionQueue::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    added_.wait(lock, [&] { return ending_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // ending, with nothing left
    const Rows rows = waiting_.front();
    waiting_.pop_front();
    ++busy_;
    lock.unlock();
    Convert(rows);
    lock.lock();
    --busy_;
    if (waiting_.empty() && busy_ == 0) done_.notify_all();
  }
}

}  // namespace platform::codec
