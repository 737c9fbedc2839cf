#pragma once
// The simplest sink: the body collected in one string. Its room is taken once, up
// front: the declared length, or the whole cap when none is declared. Pages count
// only once written, and the body never moves: growing a string by copying holds the
// old and the new copy at once, close to twice the cap just before a refusal.

#include <cstdint>
#include <string>

#include "platform/net/Sink.h"

namespace platform::net {

class CollectingSink : public Sink {
 public:
  explicit CollectingSink(int64_t limit) : limit_(limit) {}

  bool Begin(int64_t declaredLength) override {
    const int64_t room = declaredLength >= 0 ? declaredLength : limit_;
    if (room > 0) body.reserve(static_cast<size_t>(room));
    return true;
  }
  bool Write(const char* data, size_t size) override {
    body.append(data, size);
    return true;
  }

  std::string body;

 private:
  const int64_t limit_;
};

}  // namespace platform::net
