#pragma once
// A local file read whole into a sink, under the same cap and deadline as a
// download; only regular files (a FIFO or a device would block or never end).
//
// The file is opened and read on a reader thread of its own, which hands the chunks
// to the transfer's worker; the worker alone feeds the sink. A read that never
// returns (a stalled network or FUSE mount, /proc/kmsg) cannot hold the worker: on a
// cancel or at the deadline the worker stops waiting at once and the transfer fails.
// The reader is woken with a signal where its wait can be interrupted; where it
// cannot, it is given up: it owns everything it touches, frees it if its call ever
// returns, and nobody waits for it.

#include <atomic>
#include <chrono>
#include <string>

#include "platform/net/Sink.h"
#include "platform/net/TransferSettings.h"

namespace platform::net {

class FileTransfer {
 public:
  FileTransfer(const TransferSettings& settings, Sink& sink, const std::atomic<bool>& cancelled,
               std::chrono::steady_clock::time_point deadline)
      : settings_(settings), sink_(sink), cancelled_(cancelled), deadline_(deadline) {}

  bool Run(const std::string& path);  // true: whole, and the sink's End said yes

 private:
  const TransferSettings& settings_;
  Sink& sink_;
  const std::atomic<bool>& cancelled_;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace platform::net
