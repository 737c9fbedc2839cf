#include "platform/process/ProcessLauncher.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform::process {

namespace {

// How often a child without a pidfd (a kernel before 5.3) is looked at.
constexpr int kUnwatchedCheckMs = 1000;

// True once `pid` is reaped, or is no child to reap (SIGCHLD ignored reaps it unasked).
bool Reaped(pid_t pid) {
  pid_t got;
  do {
    got = waitpid(pid, nullptr, WNOHANG);
  } while (got < 0 && errno == EINTR);
  return got == pid || (got < 0 && errno == ECHILD);
}

// Readable once `pid` has ended; -1 where the kernel has no such thing. By its system
// call: glibc 2.36's header declares it without C linkage.
int PidFd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

}  // namespace

ProcessLauncher& ProcessLauncher::Instance() {
  static ProcessLauncher launcher;
  return launcher;
}

ProcessLauncher::ProcessLauncher() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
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
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_.Get(), &one, sizeof one);
  thread_.join();
}

void ProcessLauncher::ReapEnded(std::vector<Ending>& ending,
                                const std::vector<bool>& readable) const {
  size_t kept = 0;
  for (size_t i = 0; i < ending.size(); ++i) {
    Ending& e = ending[i];
    const bool look = e.pidfd.Valid() ? readable[i] : true;
    if (look && Reaped(e.pid)) continue;
    if (kept != i) ending[kept] = std::move(e);
    ++kept;
  }
  ending.resize(kept);
}

void ProcessLauncher::Run() {
  std::vector<Ending> ending;  // this thread's alone
  std::vector<pollfd> watched;
  std::vector<bool> readable;
  for (;;) {
    watched.assign(1, pollfd{wake_.Get(), POLLIN, 0});
    bool unwatched = false;
    for (const Ending& e : ending) {
      watched.push_back({e.pidfd.Get(), POLLIN, 0});  // -1: poll passes it over
      unwatched = unwatched || !e.pidfd.Valid();
    }
    // Without an eventfd, a job is looked for as often as an unwatched child.
    const bool timed = unwatched || !wake_.Valid();
    if (poll(watched.data(), watched.size(), timed ? kUnwatchedCheckMs : -1) < 0)
      for (pollfd& w : watched) w.revents = 0;  // interrupted: nothing ready
    uint64_t count;
    [[maybe_unused]] const ssize_t drained = read(wake_.Get(), &count, sizeof count);

    std::unique_lock lock(mutex_);
    if (ending_) return;
    for (const pid_t pid : toReap_) ending.push_back({pid, UniqueFd(PidFd(pid))});
    toReap_.clear();
    if (job_ != nullptr) {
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
    lock.unlock();
    // The children added just now are looked at too: one may have ended already.
    readable.assign(ending.size(), true);
    for (size_t i = 0; i + 1 < watched.size() && i < ending.size(); ++i)
      readable[i] = (watched[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    ReapEnded(ending, readable);
  }
}

pid_t ProcessLauncher::Launch(const std::function<pid_t(int* error)>& start, int* error) {
  const std::lock_guard caller(callers_);
  std::unique_lock lock(mutex_);
  done_ = false;
  job_ = &start;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_.Get(), &one, sizeof one);
  changed_.wait(lock, [this] { return done_; });
  *error = error_;
  return pid_;
}

void ProcessLauncher::Reap(pid_t child) {
  if (child <= 0) return;
  {
    const std::lock_guard lock(mutex_);
    toReap_.push_back(child);
  }
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_.Get(), &one, sizeof one);
}

}  // namespace platform::process
