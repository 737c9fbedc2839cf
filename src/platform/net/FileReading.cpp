#include "platform/net/FileReading.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

#include "platform/net/ReaderMessages.h"
#include "platform/process/UniqueFd.h"

namespace platform::net {

namespace {

bool Tell(int status, ReaderRecord::Kind kind, int64_t value, int error = 0) {
  ReaderRecord record;
  record.kind = kind;
  record.error = error;
  record.value = value;
  ssize_t n;
  do {
    n = write(status, &record, sizeof record);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof record);
}

// The buffer's bytes are handed to the pipe by reference, not copied (vmsplice), so the
// pipe holds the buffer's pages until the worker has read them. A chunk always fills
// the pipe's whole room, but for the file's last: it enters only once the pipe has
// given up every page of the chunk before it, so the half of the buffer that chunk
// came from is free again. 0 once all of it is in the pipe, else errno's value (EPIPE: nobody reads
// it).
int Hand(int data, char* bytes, size_t size) {
  while (size > 0) {
    iovec piece{bytes, size};
    const ssize_t n = vmsplice(data, &piece, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// A chunk read: up to `size` bytes, fewer only at the file's end. errno's value when a
// read fails.
int Fill(int file, char* bytes, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = read(file, bytes + got, size - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    got += static_cast<size_t>(n);
  }
  return 0;
}

// Moves the file's bytes into the pipe up to the file's end: 0 when all are there, else
// errno's value. One byte past the cap is enough to tell the file is over it. Read and
// handed on, never spliced from the file: a page the file system has not filled yet
// would hold whoever reads the pipe, the worker, as long as the file system holds it.
int Move(int file, int data, int64_t sizeCap, int64_t& total) {
  const long page = sysconf(_SC_PAGESIZE);
  const int room = fcntl(data, F_GETPIPE_SZ);
  if (page <= 0 || room < page || room % page != 0) return EIO;
  const size_t chunk = static_cast<size_t>(room);
  // Mapped, not allocated: unmapped at the end, its pages stay the pipe's, as they were,
  // where memory freed to the allocator could be handed out and written again.
  void* memory =
      mmap(nullptr, 2 * chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return ENOMEM;
  const std::unique_ptr<void, std::function<void(void*)>> mapped(
      memory, [chunk](void* p) { munmap(p, 2 * chunk); });
  char* const buffer = static_cast<char*>(memory);
  for (int k = 0;; k ^= 1) {
    char* bytes = buffer + static_cast<size_t>(k) * chunk;
    const size_t want = static_cast<size_t>(std::min<int64_t>(chunk, sizeCap - total + 1));
    size_t got = 0;
    if (const int error = Fill(file, bytes, want, got)) return error;
    if (got == 0) return 0;
    total += static_cast<int64_t>(got);
    if (total > sizeCap) return EFBIG;
    if (const int error = Hand(data, bytes, got)) return error;
    if (got < want) return 0;  // the file's end
  }
}

}  // namespace

bool GreetReader(int status) {
  return Tell(status, ReaderRecord::kHello, kReaderProtocol);
}

bool ReadFileInto(const char* path, int64_t sizeCap, int data, int status,
                  process::UniqueFd& file) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Tell(status, ReaderRecord::kFailed, 0, errno);
  file = process::UniqueFd(fd);
  struct stat info = {};
  int error = 0;
  if (fstat(fd, &info) != 0)
    error = errno;
  else if (!S_ISREG(info.st_mode))
    error = EINVAL;
  else if (info.st_size > sizeCap)
    error = EFBIG;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error != 0) return Tell(status, ReaderRecord::kFailed, 0, error);
  if (!Tell(status, ReaderRecord::kOpened, info.st_size)) return false;
  int64_t total = 0;
  error = Move(fd, data, sizeCap, total);
  return Tell(status, error == 0 ? ReaderRecord::kWhole : ReaderRecord::kFailed, total, error);
}

}  // namespace platform::net
