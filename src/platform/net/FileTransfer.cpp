#include "platform/net/FileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::net {

namespace {

struct Descriptor {
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  const int fd;
};

}  // namespace

bool FileTransfer::Run(const std::string& path) {
  // Not blocking while opened, so a FIFO cannot hold the worker before it is refused.
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  const int fd = file.fd;
  if (fd < 0) return false;
  struct stat info = {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (info.st_size > settings_.sizeCap) return false;
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return false;
  if (!sink_.Begin(info.st_size)) return false;
  // A file may grow while it is read: read to its end, under the cap.
  char chunk[1 << 16];
  int64_t total = 0;
  for (;;) {
    if (cancelled_ || std::chrono::steady_clock::now() > deadline_) return false;
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    total += got;
    if (total > settings_.sizeCap) return false;
    if (!sink_.Write(chunk, static_cast<size_t>(got))) return false;
  }
  return sink_.End();
}

}  // namespace platform::net
