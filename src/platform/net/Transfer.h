#pragma once
// One download on a worker thread of its own: http and https through curl, local
// files read here, anything else refused. It can be cancelled from any thread at any
// moment and then ends at once as a failure; the destructor cancels and joins, so no
// worker outlives its transfer (a local file's reader, which the kernel may hold, is
// left to itself: see FileTransfer.h).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/net/Address.h"
#include "platform/net/Sink.h"
#include "platform/net/TransferSettings.h"

namespace platform::net {

class HttpEngine;

class Transfer {
 public:
  // Reads what it needs from the environment here, on the caller's thread.
  Transfer(const std::string& address, const TransferSettings& settings, Sink& sink);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Starts the worker; `finished` runs on it as its last act. Once only.
  void Start(std::function<void()> finished);
  void Cancel();  // any thread, any time
  void Join();    // waits for the worker, if one was started
  bool Finished() const { return finished_; }
  // After Join: the body was whole, and the sink's End said yes.
  bool Succeeded() const { return succeeded_; }

 private:
  bool Run();

  const TransferSettings settings_;
  Sink& sink_;
  const Address address_;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  bool succeeded_ = false;
  std::unique_ptr<HttpEngine> http_;
  std::thread worker_;
};

}  // namespace platform::net
