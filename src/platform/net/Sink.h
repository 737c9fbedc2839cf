#pragma once
// Where a download's body goes as it arrives, so a decoder can work while the rest
// is still coming. Called on the download's worker thread, in this order: Begin once
// after the final answer's headers, Write for each piece of the body, End once the
// body is whole. A download that fails calls nothing more, whatever Write was
// given: the pieces were not the whole resource.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform::net {

class Sink {
 public:
  virtual ~Sink() = default;
  // declaredLength: the body's length as the sink will get it, -1 when unknown (none
  // declared, or declared for an encoded body that is decoded on the way).
  // False stops the download, which then fails.
  virtual bool Begin(int64_t declaredLength) {
    (void)declaredLength;
    return true;
  }
  virtual bool Write(const char* data, size_t size) = 0;  // false: stop, the download fails
  // The body is whole: work left for its end (decoding the tail) belongs here, still
  // on the worker. False: the download fails.
  virtual bool End() { return true; }

  // The transfer's own cancel flag, which it sets when the load is given up: work a
  // sink does on its own (a decode at End) can stop when it reads true. Null until a
  // transfer feeds the sink.
  const std::atomic<bool>* CancelFlag() const { return cancelled_; }

 private:
  friend class Transfer;
  const std::atomic<bool>* cancelled_ = nullptr;
};

}  // namespace platform::net
