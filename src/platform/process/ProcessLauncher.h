#pragma once
// Starts this program's child programs (the decoder, the file reader) from one thread
// kept for the rest of the process, and reaps there the children nobody waits for. A
// child that asks to be killed when its parent ends (PR_SET_PDEATHSIG) is tied to the
// thread that started it, not to the process; the threads that load (a download's
// worker) come and go, this one stays. Made by the first start, never before: a
// program that starts no child has no such thread.

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process/UniqueFd.h"

namespace platform::process {

class ProcessLauncher {
 public:
  static ProcessLauncher& Instance();
  ~ProcessLauncher();  // ends the thread: children still tied to it are killed
  ProcessLauncher(const ProcessLauncher&) = delete;
  ProcessLauncher& operator=(const ProcessLauncher&) = delete;

  // Runs `start` on the launcher's thread and waits for it; its answer is `start`'s (a
  // child's pid, or -1 with the reason in errno's place: `*error`).
  pid_t Launch(const std::function<pid_t(int* error)>& start, int* error);

  // A child of ours that nobody will wait for (killed, or ending): reaped on the
  // launcher's thread once it has ended, however long the kernel holds it first.
  // Never waited for: one still held when this program ends is left to init.
  void Reap(pid_t child);

 private:
  struct Ending {
    pid_t pid;
    UniqueFd pidfd;  // readable once the child has ended; none where the kernel has none
  };

  ProcessLauncher();
  void Run();
  void ReapEnded(std::vector<Ending>& ending, const std::vector<bool>& readable) const;

  std::mutex callers_;  // one launch at a time
  std::mutex mutex_;
  std::condition_variable changed_;
  UniqueFd wake_;  // an eventfd: a job, a child to reap, or the end
  const std::function<pid_t(int*)>* job_ = nullptr;
  pid_t pid_ = -1;
  int error_ = 0;
  bool done_ = false;
  bool ending_ = false;
  std::vector<pid_t> toReap_;
  std::thread thread_;
};

}  // namespace platform::process
