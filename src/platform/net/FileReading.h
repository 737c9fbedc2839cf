#pragma once
// The reading of one local file for a load, wherever it runs: in the reader program
// (imagevcl-reader), or on a thread of the program where that cannot start. Opens the
// file without blocking (a FIFO cannot hold the open), takes a regular file under the
// cap only (a FIFO or a device would block or never end), and writes its bytes to
// `data` up to its end, under the cap as they are read too (a file may grow while it
// is read); each step is told on `status` (ReaderMessages.h). Returns once done, or
// once nobody reads the pipes any more: false then. Blocks as long as the file system
// does. The file, once open, is left in `file` for the caller to close after the last
// record: a close can wait on the file system (a FUSE flush) as long as a read can.

#include <cstdint>

#include "platform/process/UniqueFd.h"

namespace platform::net {

// The reader's hello, its first record; false when nobody hears it.
bool GreetReader(int status);
bool ReadFileInto(const char* path, int64_t sizeCap, int data, int status, process::UniqueFd& file);

}  // namespace platform::net
