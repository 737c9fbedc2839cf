#pragma once
// A local file read whole into a sink, under the same cap and deadline as a
// download; only regular files (a FIFO or a device would block or never end).

#include <atomic>
#include <chrono>
#include <string>

#include "platform/net/Sink.h"
#include "platform/net/TransferSettings.h"

namespace platform::net {

class FileTransfer {
 public:
  FileTransfer(const TransferSettings& settings, Sink& sink,
               const std::atomic<bool>& cancelled, std::chrono::steady_clock::time_point deadline)
      : settings_(settings), sink_(sink), cancelled_(cancelled), deadline_(deadline) {}

  bool Run(const std::string& path);  // true: whole, and the sink's End said yes

 private:
  const TransferSettings& settings_;
  Sink& sink_;
  const std::atomic<bool>& cancelled_;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace platform::net
