#pragma once
// A local file read whole into a sink, under the same cap and deadline as a
// download; only regular files (a FIFO or a device would block or never end).
//
// The file is opened and read in a reader program of its own (ReaderProcess.h), which
// hands the bytes to the transfer's worker through a pipe; the worker alone feeds the
// sink. A call that never returns (a stalled network or FUSE mount, /proc/kmsg) holds
// the reader, never the worker nor this program: on a cancel or at the deadline the
// worker stops waiting at once, the transfer fails and the reader is killed. Where the
// reader program cannot start, the reading runs on a thread here (ReaderThread.h).

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/net/Sink.h"
#include "platform/net/TransferSettings.h"

namespace platform::net {

class FileReader;
class ReaderProcess;
struct ReaderRecord;

class FileTransfer {
 public:
  FileTransfer(const TransferSettings& settings, Sink& sink, const std::atomic<bool>& cancelled,
               std::chrono::steady_clock::time_point deadline)
      : settings_(settings), sink_(sink), cancelled_(cancelled), deadline_(deadline) {}

  bool Run(const std::string& path);  // true: whole, and the sink's End said yes

 private:
  enum class Next { kRecord, kEnded, kGivenUp };

  // The reader program, greeted and asked for `path`; null when it cannot be had, or
  // the load was given up first.
  std::unique_ptr<ReaderProcess> AskReaderProgram(const std::string& path);
  // The file's bytes into the sink; `told`: the reader has told its last record of it.
  bool Read(FileReader& reader, bool& told);
  // The reader's next record, waited for.
  Next NextRecord(const FileReader& reader, ReaderRecord& record) const;
  // Waits until one of the fds can be read, or has ended; false once the load is
  // cancelled or overdue.
  bool Await(int first, int second = -1) const;
  bool Overdue() const;

  const TransferSettings& settings_;
  Sink& sink_;
  const std::atomic<bool>& cancelled_;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace platform::net
