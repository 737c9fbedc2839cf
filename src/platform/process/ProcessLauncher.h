#pragma once
// Starts the decoder program from one thread kept for the rest of the process. A
// child that asks to be killed when its parent ends (PR_SET_PDEATHSIG) is tied to the
// thread that started it, not to the process; the threads that decode (a download's
// worker) come and go, this one stays. Made by the first start, never before: a
// program that decodes nothing but PNG has no such thread.

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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

 private:
  ProcessLauncher();
  void Run();

  std::mutex callers_;  // one launch at a time
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<pid_t(int*)>* job_ = nullptr;
  pid_t pid_ = -1;
  int error_ = 0;
  bool done_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace platform::process
