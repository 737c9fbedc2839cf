#include "platform/net/FileTransfer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/FileReader.h"
#include "platform/net/ReaderMessages.h"
#include "platform/net/ReaderProcess.h"
#include "platform/net/ReaderThread.h"

namespace platform::net {

namespace {

using Clock = std::chrono::steady_clock;

// What the sink is handed at a time at most; a small file takes a buffer of its size
// (the size it had when opened).
constexpr size_t kChunk = size_t{1} << 18;
constexpr size_t kSmallestChunk = 4096;
// How often a waiting worker looks at the cancel flag.
constexpr auto kCancelCheck = std::chrono::milliseconds(20);

enum class Taken { kRecord, kNone, kEnded };

// A record from the status pipe if one is there, without waiting.
Taken TakeRecord(int status, ReaderRecord& record) {
  ssize_t n;
  do {
    n = read(status, &record, sizeof record);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof record)) return Taken::kRecord;
  if (n < 0 && errno == EAGAIN) return Taken::kNone;
  return Taken::kEnded;  // its end, a fault, or part of a record: nothing more to understand
}

}  // namespace

bool FileTransfer::Overdue() const {
  return cancelled_ || Clock::now() >= deadline_;
}

bool FileTransfer::Await(int first, int second) const {
  pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
  for (;;) {
    if (Overdue()) return false;
    const auto slice = std::min<Clock::duration>(kCancelCheck, deadline_ - Clock::now());
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(slice).count();
    const int ready = poll(fds, second >= 0 ? 2 : 1, static_cast<int>(std::max<int64_t>(ms, 1)));
    // Readable, or ended (a hang-up), or a fault: the read tells which.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

FileTransfer::Next FileTransfer::NextRecord(const FileReader& reader, ReaderRecord& record) const {
  for (;;) {
    switch (TakeRecord(reader.Status(), record)) {
      case Taken::kRecord:
        return Next::kRecord;
      case Taken::kEnded:
        return Next::kEnded;
      case Taken::kNone:
        if (!Await(reader.Status())) return Next::kGivenUp;
        break;
    }
  }
}

std::unique_ptr<ReaderProcess> FileTransfer::AskReaderProgram(const std::string& path) {
  // A kept reader may have ended meanwhile (killed from outside): then a new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<ReaderProcess> reader = ReaderProcess::Take();
    if (!reader) return nullptr;
    if (!reader->Greeted()) {
      ReaderRecord hello;
      switch (NextRecord(*reader, hello)) {
        case Next::kGivenUp:
          return nullptr;
        case Next::kEnded:
          reader->EndedUngreeted();
          return nullptr;
        case Next::kRecord:
          if (hello.kind != ReaderRecord::kHello || !reader->Greet(hello.value)) return nullptr;
          break;
      }
    }
    if (reader->Ask(path, settings_.sizeCap)) return reader;
  }
  return nullptr;
}

bool FileTransfer::Read(FileReader& reader, bool& told) {
  told = false;
  ReaderRecord record;
  if (NextRecord(reader, record) != Next::kRecord) return false;  // given up, or it ended
  if (record.kind != ReaderRecord::kOpened) {
    told = record.kind == ReaderRecord::kFailed;  // not opened: the record says why
    return false;
  }
  const int64_t size = record.value;
  if (size < 0 || size > settings_.sizeCap || !sink_.Begin(size)) return false;
  const size_t capacity =
      static_cast<size_t>(std::clamp<int64_t>(size, kSmallestChunk, static_cast<int64_t>(kChunk)));
  const auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  // whole: the bytes the reader says it wrote, once it has said so.
  int64_t total = 0, whole = -1;
  for (;;) {
    if (total == whole) {
      told = true;
      return sink_.End();
    }
    const ssize_t n = read(reader.Data(), buffer.get(), capacity);
    if (n > 0) {
      total += n;
      if (total > settings_.sizeCap || (whole >= 0 && total > whole) || Overdue()) return false;
      if (!sink_.Write(buffer.get(), static_cast<size_t>(n))) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // The pipe is empty, or has ended: the reader's last record may be there. It is
    // written before the pipe ends, so an ended pipe without it was cut short.
    if (whole < 0) {
      switch (TakeRecord(reader.Status(), record)) {
        case Taken::kRecord:
          if (record.kind == ReaderRecord::kFailed) told = true;  // a read failed, or over the cap
          if (record.kind != ReaderRecord::kWhole || record.value < total) return false;
          whole = record.value;
          continue;
        case Taken::kEnded:
          return false;
        case Taken::kNone:
          break;
      }
    }
    if (n == 0) return false;
    if (!Await(reader.Data(), whole < 0 ? reader.Status() : -1)) return false;
  }
}

bool FileTransfer::Run(const std::string& path) {
  // Whichever way this ends, the reader is given up with its object (a reader program is
  // killed) unless it has told its last record; after a failure the sink hears nothing
  // more.
  bool told = false;
  if (std::unique_ptr<ReaderProcess> reader = AskReaderProgram(path)) {
    const bool whole = Read(*reader, told);
    if (told) ReaderProcess::Keep(std::move(reader));
    return whole;
  }
  if (Overdue()) return false;
  // A reader program that cannot be had does not stop local files opening.
  const std::unique_ptr<ReaderThread> thread = ReaderThread::Start(path, settings_.sizeCap);
  ReaderRecord hello;
  return thread && NextRecord(*thread, hello) == Next::kRecord && Read(*thread, told);
}

}  // namespace platform::net
