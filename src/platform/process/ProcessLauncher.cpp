#include "platform/process/ProcessLauncher.h"

#include <signal.h>

namespace platform::process {

ProcessLauncher& ProcessLauncher::Instance() {
  static ProcessLauncher launcher;
  return launcher;
}

ProcessLauncher::ProcessLauncher() {
  thread_ = std::thread([this] {
    // The process's signals are not this thread's; the children start with their own.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    Run();
  });
}

ProcessLauncher::~ProcessLauncher() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ProcessLauncher::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || job_ != nullptr; });
    if (ending_) return;
    const std::function<pid_t(int*)>& start = *job_;
    int error = 0;
    lock.unlock();
    const pid_t pid = start(&error);
    lock.lock();
    pid_ = pid;
    error_ = error;
    job_ = nullptr;
    done_ = true;
    changed_.notify_all();
  }
}

pid_t ProcessLauncher::Launch(const std::function<pid_t(int* error)>& start, int* error) {
  const std::lock_guard caller(callers_);
  std::unique_lock lock(mutex_);
  done_ = false;
  job_ = &start;
  changed_.notify_all();
  changed_.wait(lock, [this] { return done_; });
  *error = error_;
  return pid_;
}

}  // namespace platform::process
