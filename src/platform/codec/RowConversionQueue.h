#pragma once
// Rows whose colours become the display's on threads of their own while the decoder goes
// on making the next ones: a decoder that makes its rows on one thread (libjpeg, libwebp)
// then pays for the conversion in time only where it has no processor to spare. Rows are
// handed over once they are final; Finish (or the end of the queue) waits for all of them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/codec/ColorConversion.h"
#include "platform/codec/WorkerThreads.h"

namespace platform::codec {

class RowConversionQueue {
 public:
  // What is done to each row, where it lies.
  using RowWork = std::function<void(uint32_t* row, size_t width)>;

  // Without a conversion, or without a processor to spare, rows are converted when added.
  explicit RowConversionQueue(const ColorConversion* conversion);
  // The same with the work given: the conversion and what must follow it.
  explicit RowConversionQueue(RowWork work);
  ~RowConversionQueue();
  RowConversionQueue(const RowConversionQueue&) = delete;
  RowConversionQueue& operator=(const RowConversionQueue&) = delete;

  // `count` rows of `width` words from `first`, `stride` words apart, converted in place.
  void Add(uint32_t* first, size_t stride, int count, size_t width);
  // Waits until every row added is converted.
  void Finish();

 private:
  struct Rows {
    uint32_t* first;
    size_t stride;
    int count;
    size_t width;
  };
  void Convert(const Rows& rows) const;
  void Work();

  const RowWork work_;  // null: nothing to do
  WorkerThreads workers_;
  std::mutex mutex_;
  std::condition_variable added_, done_;
  std::deque<Rows> waiting_;
  int busy_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace platform::codec
