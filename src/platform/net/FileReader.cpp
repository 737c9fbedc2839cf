#include "platform/net/FileReader.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform::net {

namespace {

// What a data pipe holds: the reader writes up to this much at a time
// (FileReading.cpp), and the worker takes it in large pieces. Where the system allows
// less, the pipe keeps its own size.
constexpr int kDataPipeBytes = 1 << 20;

}  // namespace

bool FileReader::MakePipe(process::UniqueFd& reading, process::UniqueFd& writing) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  reading = process::UniqueFd(ends[0]);
  writing = process::UniqueFd(ends[1]);
  fcntl(ends[0], F_SETPIPE_SZ, kDataPipeBytes);
  return fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0;
}

}  // namespace platform::net
