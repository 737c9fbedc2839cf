#pragma once
// The simplest sink: the body collected in one string. Room for a declared length
// is taken up front; an undeclared one grows, and the pages only count once written.

#include <string>

#include "platform/DownloadSink.h"

namespace platform::net {

class CollectingSink : public DownloadSink {
 public:
  bool Begin(int64_t declaredLength) override {
    if (declaredLength > 0) body.reserve(static_cast<size_t>(declaredLength));
    return true;
  }
  bool Write(const char* data, size_t size) override {
    body.append(data, size);
    return true;
  }

  std::string body;
};

}  // namespace platform::net
