#include "platform/net/ReaderProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/module/ProgramFolder.h"
#include "platform/net/ReaderMessages.h"
#include "platform/process/Datagram.h"
#include "platform/process/HelperProgram.h"
#include "platform/process/ProcessLauncher.h"

namespace platform::net {

namespace {

constexpr char kProgram[] = "imagevcl-reader";
// The fd of the reader's socket, in the reader.
constexpr int kChannelFd = 3;
// How long a reader that ended before its hello is given to be reaped, for the line
// that tells how it ended.
constexpr auto kEndingWait = std::chrono::milliseconds(100);

// Set once the reader program has been found wanting: every load then reads in the
// program, without trying it again.
std::atomic<bool> wanting{false};

// The reader kept between loads. Made after the launcher, so that it ends first: a
// reader killed at this program's end is still handed to the launcher's thread.
struct Kept {
  Kept() { process::ProcessLauncher::Instance(); }
  std::mutex mutex;
  std::unique_ptr<ReaderProcess> reader;
};

Kept& TheKept() {
  static Kept kept;
  return kept;
}

// One line, once a process, in one write so that no other line cuts into it; the
// reader program is not tried again.
void TellWanting(const std::string& what) {
  if (wanting.exchange(true)) return;
  const std::string line = "imagevcl: " + what + "; local files are read in the program itself\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

// The reader started, or null (told).
std::unique_ptr<ReaderProcess> Start() {
  const std::string program = ReaderProcess::ProgramPath();
  if (program.empty()) {
    TellWanting(std::string(kProgram) + " not found: the program's own folder cannot be told");
    return nullptr;
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    TellWanting(program + " cannot be started (" + std::strerror(errno) + ")");
    return nullptr;
  }
  process::UniqueFd ours(ends[0]);
  const process::UniqueFd theirs(ends[1]);
  // The worker never waits in a read of its records; the reader waits in its own.
  fcntl(ours.Get(), F_SETFL, O_NONBLOCK);
  int error = 0;
  const pid_t pid = process::ProcessLauncher::Instance().Launch(
      [&](int* e) { return process::SpawnHelper(program, kProgram, theirs.Get(), kChannelFd, e); },
      &error);
  if (pid < 0) {
    if (error == ENOENT || error == ENOTDIR)
      TellWanting(std::string(kProgram) + " not found in " + ProgramFolder());
    else
      TellWanting(program + " cannot be started (" + std::strerror(error) + ")");
    return nullptr;
  }
  return std::make_unique<ReaderProcess>(pid, std::move(ours));
}

}  // namespace

std::string ReaderProcess::ProgramPath() {
  return process::HelperPath(ProgramFolder(), kProgram);
}

std::unique_ptr<ReaderProcess> ReaderProcess::Take() {
  if (wanting) return nullptr;
  {
    Kept& kept = TheKept();
    const std::lock_guard lock(kept.mutex);
    if (kept.reader) return std::move(kept.reader);
  }
  return Start();
}

void ReaderProcess::Keep(std::unique_ptr<ReaderProcess> reader) {
  Kept& kept = TheKept();
  std::unique_ptr<ReaderProcess> spare;
  const std::lock_guard lock(kept.mutex);
  // One at most: another load's, kept meanwhile, is ended.
  spare = std::exchange(kept.reader, std::move(reader));
}

ReaderProcess::ReaderProcess(pid_t pid, process::UniqueFd channel)
    : FileReader(process::UniqueFd(), std::move(channel)), pid_(pid) {}

ReaderProcess::~ReaderProcess() {
  if (pid_ <= 0) return;
  // Whatever it does now (a read, or a close the file system holds), nobody waits.
  kill(pid_, SIGKILL);
  process::ProcessLauncher::Instance().Reap(pid_);
}

bool ReaderProcess::Greet(int64_t protocol) {
  if (protocol == kReaderProtocol) return greeted_ = true;
  TellWanting(ProgramPath() + " is of another build (protocol " + std::to_string(protocol) +
              ", this program's is " + std::to_string(kReaderProtocol) + ")");
  return false;
}

void ReaderProcess::EndedUngreeted() {
  // Its socket has ended: it has, or is ending.
  std::string how;
  const auto until = std::chrono::steady_clock::now() + kEndingWait;
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      how = process::HowItEnded(status);
      pid_ = -1;
      break;
    }
    if (got < 0 && errno == ECHILD) pid_ = -1;  // reaped unasked: SIGCHLD is ignored
    if ((got < 0 && errno != EINTR) || std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  TellWanting(ProgramPath() + " did not start" + how);
}

bool ReaderProcess::Ask(const std::string& path, int64_t sizeCap) {
  process::UniqueFd data, dataWrite;
  if (path.size() > kLongestReaderPath || !MakePipe(data, dataWrite)) return false;
  ReaderRequest request;
  request.sizeCap = sizeCap;
  request.pathBytes = path.size();
  path.copy(request.path, path.size());
  if (!process::Send(Status(), request, dataWrite.Get())) return false;
  // Our copy of the writing end closes here: once the reader's goes too, the pipe ends.
  SetData(std::move(data));
  return true;
}

}  // namespace platform::net
