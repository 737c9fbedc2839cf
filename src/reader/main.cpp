// imagevcl-reader: reads local files for the viewer, which starts it beside its own
// file, keeps it between loads, and kills it when a load is given up mid-read; a call
// the file system never answers holds this process, not the viewer. Its fd 3 is a
// socket of datagrams: the viewer's requests come on it, each with the file's data
// pipe, and its records go back on it (ReaderMessages.h). Its stdin and stdout are
// /dev/null, its stderr the viewer's.
//   imagevcl-reader --parent PID

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/net/FileReading.h"
#include "platform/net/ReaderMessages.h"
#include "platform/process/Datagram.h"
#include "platform/process/UniqueFd.h"

namespace {

using platform::process::UniqueFd;

constexpr int kChannelFd = 3;

bool IsSocket(int fd) {
  struct stat info = {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// A whole decimal number above zero, or 0.
long long Number(const char* text) {
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && n > 0 ? n : 0;
}

// The next request: false once the viewer has gone (the socket's end) or sends what
// no viewer of this build would.
bool NextRequest(platform::net::ReaderRequest& request, std::string& path, UniqueFd& data) {
  if (platform::process::Receive(kChannelFd, request, &data) !=
          platform::process::Received::kRecord ||
      !data.Valid() || request.sizeCap <= 0 || request.pathBytes == 0 ||
      request.pathBytes > sizeof request.path)
    return false;
  path.assign(request.path, request.pathBytes);
  return path.find('\0') == std::string::npos;
}

// Closed on a thread of its own: a close the file system holds (a FUSE flush) then
// holds that thread, and the next file is read meanwhile.
void CloseAside(UniqueFd file) {
  try {
    std::thread([f = std::move(file)] {}).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the close waits here.
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Killed when the viewer's thread that started it ends, which it does with the
  // viewer: no reader outlives the viewer but one the kernel holds in a call.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const bool formed = argc == 3 && std::string_view(argv[1]) == "--parent";
  const long long parent = formed ? Number(argv[2]) : 0;
  if (parent <= 0 || !IsSocket(kChannelFd)) {
    std::fputs("imagevcl-reader: reads local files for imagevcl, which starts it\n", stderr);
    return 2;
  }
  // The viewer ended before the tie above was made.
  if (getppid() != static_cast<pid_t>(parent)) return 0;
  // A write to a data pipe the viewer has given up fails rather than ending this.
  std::signal(SIGPIPE, SIG_IGN);
  if (!platform::net::GreetReader(kChannelFd)) return 0;
  platform::net::ReaderRequest request;
  std::string path;
  for (;;) {
    UniqueFd data, file;
    if (!NextRequest(request, path, data)) return 0;
    const bool heard =
        platform::net::ReadFileInto(path.c_str(), request.sizeCap, data.Get(), kChannelFd, file);
    data.Reset();  // the file's bytes end here: the transfer sees the pipe's end
    CloseAside(std::move(file));
    if (!heard) return 0;
  }
}
