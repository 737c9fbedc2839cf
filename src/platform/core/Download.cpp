// A download as the elements see it: one at a time, on the transfer engine's worker,
// while the window waits for it (the wait itself is the backend's, core/LoadWait.h).

#include "platform/Download.h"

#include <malloc.h>

#include "platform/core/LoadWait.h"
#include "platform/core/RunningDownload.h"
#include "platform/net/CollectingSink.h"
#include "platform/net/Transfer.h"

namespace platform {

namespace {

bool fetching = false;
net::Transfer* running = nullptr;  // the transfer a fetch waits for

// Busy lasts exactly as long as the fetch, whichever way it ends.
class Busy {
 public:
  Busy() { fetching = true; }
  ~Busy() {
    fetching = false;
    // glibc keeps freed heap for the next allocation; a refused body would stay.
    malloc_trim(0);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

}  // namespace

DownloadSettings& Download::Settings() {
  static DownloadSettings settings;
  return settings;
}

bool Download::Busy() {
  return fetching;
}

bool Download::Fetch(const std::string& address, DownloadSink& sink) {
  if (fetching || address.empty() || !LoadWait::Possible()) return false;
  bool whole = false;
  try {
    const class Busy busy;
    net::Transfer transfer(address, Settings(), sink);
    running = &transfer;
    {
      LoadWait wait([&transfer] { transfer.Cancel(); });
      transfer.Start([&wait] { wait.Wake(); });
      if (!transfer.Finished()) wait.Run();
      // A quit request ends every loop, this one too, while the transfer may still
      // run: it ends as cancelled, never as a body cut short taken whole.
      if (!transfer.Finished()) transfer.Cancel();
      transfer.Join();
      running = nullptr;
      wait.HandOn();
    }
    whole = transfer.Succeeded();
  } catch (...) {
    running = nullptr;
    whole = false;
  }
  return whole;
}

void EndRunningDownload() {
  if (running == nullptr) return;
  running->Cancel();
  running->Join();
}

std::optional<std::string> Download::Fetch(const std::string& address) {
  net::CollectingSink sink(Settings().sizeCap);
  if (Fetch(address, sink)) return std::move(sink.body);
  std::string().swap(sink.body);
  malloc_trim(0);
  return std::nullopt;
}

}  // namespace platform
