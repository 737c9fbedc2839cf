#pragma once
// The reading on a thread of this program (FileReading.h), for when the reader program
// cannot be had: the same records and bytes, through two pipes. Given up, the pipes'
// reading ends close, so the thread's next write fails and it ends. A thread whose call
// never returns is left to it: it owns all it holds, and nobody waits for it; but the
// kernel may hold this program's end with it (a FUSE call the daemon has taken), which
// the reader program is there to spare.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/net/FileReader.h"

namespace platform::net {

class ReaderThread : public FileReader {
 public:
  // The reading started, or null when no thread or pipe can be had.
  static std::unique_ptr<ReaderThread> Start(const std::string& path, int64_t sizeCap);
  // Takes the reading ends of a reading started.
  ReaderThread(process::UniqueFd data, process::UniqueFd status)
      : FileReader(std::move(data), std::move(status)) {}
};

}  // namespace platform::net
