#pragma once
// A hang detector for decodes of hostile data: a decode that has not returned after
// the guard's time ends the whole test program with the case it was on. A failed
// test, not a speed target: the time is far above what any decode here takes.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace codec_test {

class HangGuard {
 public:
  explicit HangGuard(std::chrono::seconds limit) : limit_(limit), watcher_([this] { Watch(); }) {}
  ~HangGuard() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_one();
    watcher_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

  // A decode of `label` starts now; Disarm when it has returned.
  void Arm(std::string label) {
    const std::lock_guard lock(mutex_);
    label_ = std::move(label);
    armed_ = true;
    ++round_;
    changed_.notify_one();
  }
  void Disarm() {
    const std::lock_guard lock(mutex_);
    armed_ = false;
    changed_.notify_one();
  }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (!armed_) {
        changed_.wait(lock);
        continue;
      }
      const unsigned round = round_;
      if (!changed_.wait_for(lock, limit_, [&] { return stop_ || !armed_ || round_ != round; })) {
        std::fprintf(stderr, "hang: a decode of %s took over %lld s\n", label_.c_str(),
                     static_cast<long long>(limit_.count()));
        std::abort();
      }
    }
  }

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string label_;
  bool armed_ = false;
  bool stop_ = false;
  unsigned round_ = 0;
  std::thread watcher_;
};

}  // namespace codec_test
