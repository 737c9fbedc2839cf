#pragma once
// What a file's reader and the transfer that reads from it say to each other. The
// reader's records come one at a time on its status channel, beside the file's bytes
// on the data pipe: its hello once, when it starts; then, for each file, the file's size
// once the file is open and checked, and at the end that the bytes it wrote are the
// whole file, or why the reading failed. A record is written whole at once (a pipe
// never splits a write of up to PIPE_BUF bytes; the reader program's channel is a
// socket of datagrams).
//
// The reader program reads the files it is asked for one after another: each request
// is one ReaderRequest on its socket, with the writing end of that file's data pipe
// beside it.

#include <cstddef>
#include <cstdint>

namespace platform::net {

// Raised whenever a record or a request changes: a reader of another build is not
// understood.
constexpr int64_t kReaderProtocol = 2;

struct ReaderRecord {
  enum Kind : uint32_t { kHello = 1, kOpened, kWhole, kFailed };
  uint32_t kind = 0;
  // kFailed: errno's value for why; EINVAL: not a regular file, EFBIG: over the cap.
  int32_t error = 0;
  // kHello: kReaderProtocol; kOpened: the file's size; kWhole, kFailed: the bytes written.
  int64_t value = 0;
};

// The longest path a request carries; a longer one is no file's (PATH_MAX).
constexpr size_t kLongestReaderPath = 4096;

struct ReaderRequest {
  int64_t sizeCap = 0;     // more bytes than this fail the file
  uint64_t pathBytes = 0;  // of `path`, at most kLongestReaderPath, no NUL among them
  char path[kLongestReaderPath] = {};
};

}  // namespace platform::net
