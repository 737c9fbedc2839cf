#pragma once
// One download off the caller's thread: http and https on the program's one http
// engine (HttpEngine.h), local files read on a worker thread of the transfer's own,
// anything else refused. It can be cancelled from any thread at any moment and then
// ends at once as a failure; the destructor cancels and joins, so neither the engine
// nor a worker touches a transfer that has gone (a local file's reader, which the
// kernel may hold, is left to itself: see FileTransfer.h).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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

  // Starts the load; `finished` runs on the engine's worker or the transfer's own as
  // the load's last act. Once only.
  void Start(std::function<void()> finished);
  void Cancel();  // any thread, any time
  void Join();    // waits for the load's end, if it was started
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
  std::string caFile_, caPath_;  // the trusted store the environment names
  HttpEngine* http_ = nullptr;   // the program's, for an http or https address
  // An http load: handed to the engine, and over (its `done` has returned).
  bool handed_ = false;
  bool over_ = false;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::thread worker_;  // anything else
};

}  // namespace platform::net
