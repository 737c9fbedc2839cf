#include "platform/net/ReaderThread.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>
#include <utility>

#include "platform/net/FileReading.h"

namespace platform::net {

std::unique_ptr<ReaderThread> ReaderThread::Start(const std::string& path, int64_t sizeCap) {
  process::UniqueFd data, dataWrite, status, statusWrite;
  if (!MakePipe(data, dataWrite) || !MakePipe(status, statusWrite)) return nullptr;
  try {
    std::thread([path, sizeCap, data = std::move(dataWrite), status = std::move(statusWrite)] {
      pthread_setname_np(pthread_self(), "file read");  // what a held one is called in ps and gdb
      // No signal of the process's is this thread's; a write to a pipe given up fails
      // with EPIPE rather than raising SIGPIPE.
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      process::UniqueFd file;
      if (GreetReader(status.Get()))
        ReadFileInto(path.c_str(), sizeCap, data.Get(), status.Get(), file);
    }).detach();  // never joined: one the kernel holds is left to itself
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::make_unique<ReaderThread>(std::move(data), std::move(status));
}

}  // namespace platform::net
