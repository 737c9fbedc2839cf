// reader_probe FILE...: each local file read whole as the viewer reads it, through the
// reader program beside this program's own file; one line a file, its size in bytes
// or "nothing".
#include <atomic>
#include <chrono>
#include <cstdio>

#include "platform/net/CollectingSink.h"
#include "platform/net/FileTransfer.h"
#include "platform/net/TransferSettings.h"

int main(int argc, char** argv) {
  const platform::net::TransferSettings settings;
  const std::atomic<bool> cancelled{false};
  for (int i = 1; i < argc; ++i) {
    platform::net::CollectingSink sink(settings.sizeCap);
    platform::net::FileTransfer transfer(
        settings, sink, cancelled,
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.overallTimeoutMs));
    if (transfer.Run(argv[i]))
      std::printf("%zu\n", sink.body.size());
    else
      std::printf("nothing\n");
  }
  return 0;
}
