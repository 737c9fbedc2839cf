#include "platform/net/FileTransfer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform::net {

namespace {

using Clock = std::chrono::steady_clock;

// poll cannot wait for a regular file: it always says one is readable, and the read
// then blocks in the file system for as long as it likes. So the file is read on a
// thread of its own and the worker waits for its chunks instead, with the cancel flag
// and the deadline.
constexpr size_t kChunk = size_t{1} << 18;
constexpr size_t kSmallestChunk = 4096;
constexpr int kBuffers = 4;  // read ahead of the sink by this many chunks at most
// How often a waiting worker looks at the cancel flag.
constexpr auto kCancelCheck = std::chrono::milliseconds(20);
// A wake can land just before the reader enters its call and be lost; it is sent
// again until the reader is out, for this long at most, and then the reader is left.
constexpr auto kWakeRetry = std::chrono::milliseconds(5);
constexpr int kWakeTries = 20;

// Sent to a reader that is given up: its handler does nothing, but it is installed
// without SA_RESTART, so an interruptible wait in the kernel (a pipe-like /proc file,
// many network file systems) returns EINTR. A wait that only a fatal signal ends (a
// FUSE read whose daemon ignores interrupts) stays; the process's exit ends it.
int WakeSignal() {
  static const int signal = [] {
    const int s = SIGRTMIN + 4;
    struct sigaction old = {};
    // Another user of the signal keeps it; readers are then only given up.
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
        (old.sa_flags & SA_SIGINFO) != 0)
      return 0;
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return sigaction(s, &action, nullptr) == 0 ? s : 0;
  }();
  return signal;
}

struct Descriptor {
  Descriptor() = default;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd = -1;
};

struct Buffer {
  std::unique_ptr<char[]> bytes;
  size_t capacity = 0;
};

struct Chunk {
  Buffer buffer;
  size_t size = 0;
};

// Everything the reader touches: held by the reader and the worker together, so
// whichever leaves last frees it. Every field is guarded by `lock`.
struct ReadState {
  ReadState(std::string p, int64_t cap) : path(std::move(p)), sizeCap(cap) {}

  const std::string path;
  const int64_t sizeCap;
  std::mutex lock;
  std::condition_variable toWorker;  // the size, a chunk, the end, a failure, out of a call
  std::condition_variable toReader;  // a buffer back, or given up

  // From the reader.
  enum class Stage { Opening, Reading, Whole, Failed } stage = Stage::Opening;
  int64_t size = -1;
  std::deque<Chunk> full;
  bool inCall = false;  // in open, fstat, read or close, where the kernel may hold it
  bool ended = false;   // its last act: from here on its thread may be gone
  // From the worker.
  pthread_t thread = {};
  bool givenUp = false;
  std::vector<Buffer> spare;
  int buffers = 0;
};

bool GivenUp(ReadState& s) {
  const std::lock_guard<std::mutex> hold(s.lock);
  return s.givenUp;
}

// A blocking call of the reader's, marked so that a worker giving it up can wake it.
// False: given up already, the call is not made.
bool EnterCall(ReadState& s) {
  const std::lock_guard<std::mutex> hold(s.lock);
  if (s.givenUp) return false;
  s.inCall = true;
  return true;
}

// Out of the call; true while the reader is still wanted.
bool LeaveCall(ReadState& s) {
  const std::lock_guard<std::mutex> hold(s.lock);
  s.inCall = false;
  s.toWorker.notify_all();
  return !s.givenUp;
}

void Post(ReadState& s, ReadState::Stage stage) {
  const std::lock_guard<std::mutex> hold(s.lock);
  if (s.stage != ReadState::Stage::Failed) s.stage = stage;
  s.toWorker.notify_all();
}

// A buffer to read into, once the worker has room for one more chunk; empty once
// given up. The read it is for is entered under the same lock.
Buffer TakeBufferAndEnter(ReadState& s) {
  std::unique_lock<std::mutex> hold(s.lock);
  s.toReader.wait(hold, [&] { return s.givenUp || !s.spare.empty() || s.buffers < kBuffers; });
  if (s.givenUp) return {};
  Buffer b;
  if (!s.spare.empty()) {
    b = std::move(s.spare.back());
    s.spare.pop_back();
  } else {
    // A small file takes a buffer of its size (the size the file had when opened).
    const int64_t size = s.size > 0 ? s.size : static_cast<int64_t>(kChunk);
    b.capacity = static_cast<size_t>(
        std::clamp<int64_t>(size, kSmallestChunk, static_cast<int64_t>(kChunk)));
    b.bytes = std::make_unique_for_overwrite<char[]>(b.capacity);
    ++s.buffers;
  }
  s.inCall = true;
  return b;
}

// What one read gave, handed to the worker; false once the reading is over.
bool HandOver(ReadState& s, Buffer b, ssize_t got, int error, int64_t& total) {
  const std::lock_guard<std::mutex> hold(s.lock);
  s.inCall = false;
  s.toWorker.notify_all();
  if (s.givenUp) return false;
  if (got < 0 && error == EINTR) {
    s.spare.push_back(std::move(b));
    return true;
  }
  if (got > 0 && (total += got) <= s.sizeCap) {
    s.full.push_back({std::move(b), static_cast<size_t>(got)});
    return true;
  }
  s.stage = got == 0 ? ReadState::Stage::Whole : ReadState::Stage::Failed;
  return false;
}

// Opens the file and checks it is one to read: a regular file under the cap.
bool Open(ReadState& s, Descriptor& file) {
  if (!EnterCall(s)) return false;
  // Not blocking while opened, so a FIFO cannot hold the reader before it is refused.
  do {
    file.fd = open(s.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (file.fd < 0 && errno == EINTR && !GivenUp(s));
  struct stat info = {};
  const bool regular = file.fd >= 0 && fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) &&
                       info.st_size <= s.sizeCap &&
                       fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (!LeaveCall(s)) return false;
  if (!regular) {
    Post(s, ReadState::Stage::Failed);
    return false;
  }
  {
    const std::lock_guard<std::mutex> hold(s.lock);
    s.size = info.st_size;
  }
  Post(s, ReadState::Stage::Reading);
  return true;
}

// The reader thread: opens, checks and reads the file, and hands each chunk over.
void ReadFile(const std::shared_ptr<ReadState>& s) {
  pthread_setname_np(pthread_self(), "file read");  // what a held one is called in ps and gdb
  // Only its wake reaches this thread; the process's signals are the main thread's.
  sigset_t mask;
  sigfillset(&mask);
  if (const int wake = WakeSignal()) sigdelset(&mask, wake);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  {
    Descriptor file;
    if (Open(*s, file)) {
      // A file may grow while it is read: read to its end, under the cap.
      int64_t total = 0;
      for (;;) {
        Buffer b = TakeBufferAndEnter(*s);
        if (!b.bytes) break;
        const ssize_t got = read(file.fd, b.bytes.get(), b.capacity);
        if (!HandOver(*s, std::move(b), got, errno, total)) break;
      }
    }
    // A close may wait on the file system too (a FUSE flush): a call as well.
    const std::lock_guard<std::mutex> hold(s->lock);
    s->inCall = file.fd >= 0;
  }
  const std::lock_guard<std::mutex> hold(s->lock);
  s->inCall = false;
  s->ended = true;
  s->toWorker.notify_all();
}

// The worker leaves the reader: queued chunks go at once; a reader in a call is woken
// where the kernel lets it go, and left where it does not.
void GiveUp(ReadState& s) {
  std::unique_lock<std::mutex> hold(s.lock);
  if (s.ended || s.givenUp) return;
  s.givenUp = true;
  s.full.clear();
  s.spare.clear();
  s.toReader.notify_all();
  if (s.stage == ReadState::Stage::Whole) return;  // it only closes the file now
  const int wake = WakeSignal();
  for (int i = 0; i < kWakeTries && wake != 0 && s.inCall && !s.ended; ++i) {
    // Under the lock, before `ended`: the reader's thread is still there.
    pthread_kill(s.thread, wake);
    s.toWorker.wait_for(hold, kWakeRetry, [&] { return !s.inCall || s.ended; });
  }
}

class ReaderLeft {
 public:
  explicit ReaderLeft(std::shared_ptr<ReadState> s) : s_(std::move(s)) {}
  ~ReaderLeft() { GiveUp(*s_); }
  ReaderLeft(const ReaderLeft&) = delete;
  ReaderLeft& operator=(const ReaderLeft&) = delete;

 private:
  std::shared_ptr<ReadState> s_;
};

}  // namespace

bool FileTransfer::Run(const std::string& path) {
  const auto s = std::make_shared<ReadState>(path, settings_.sizeCap);
  WakeSignal();  // installed before any reader can need it
  try {
    std::thread reader(ReadFile, s);
    {
      const std::lock_guard<std::mutex> hold(s->lock);
      s->thread = reader.native_handle();
    }
    reader.detach();  // never joined: a reader the kernel holds is left to itself
  } catch (const std::system_error&) {
    return false;
  }
  // Whichever way this ends, the reader is told; after a failure the sink hears nothing.
  const ReaderLeft left(s);
  auto overdue = [this] { return cancelled_ || Clock::now() >= deadline_; };
  std::unique_lock<std::mutex> hold(s->lock);
  auto waitFor = [&](auto ready) {
    while (!ready()) {
      if (overdue()) return false;
      s->toWorker.wait_until(hold, std::min(deadline_, Clock::now() + kCancelCheck));
    }
    return true;
  };
  if (!waitFor([&] { return s->stage != ReadState::Stage::Opening; })) return false;
  if (s->stage == ReadState::Stage::Failed) return false;
  const int64_t size = s->size;
  hold.unlock();
  if (!sink_.Begin(size)) return false;
  int64_t total = 0;
  for (;;) {
    hold.lock();
    if (!waitFor([&] { return !s->full.empty() || s->stage != ReadState::Stage::Reading; }))
      return false;
    if (s->stage == ReadState::Stage::Failed) return false;
    if (s->full.empty()) {
      if (s->stage != ReadState::Stage::Whole) return false;
      break;
    }
    Chunk chunk = std::move(s->full.front());
    s->full.pop_front();
    hold.unlock();
    total += static_cast<int64_t>(chunk.size);
    if (total > settings_.sizeCap || overdue()) return false;
    const bool taken = sink_.Write(chunk.buffer.bytes.get(), chunk.size);
    hold.lock();
    s->spare.push_back(std::move(chunk.buffer));
    s->toReader.notify_one();
    hold.unlock();
    if (!taken) return false;
  }
  hold.unlock();
  return sink_.End();
}

}  // namespace platform::net
