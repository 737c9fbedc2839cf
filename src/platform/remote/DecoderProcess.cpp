#include "platform/remote/DecoderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/module/ProgramFolder.h"
#include "platform/process/ProcessLauncher.h"
#include "platform/remote/AnsweredPicture.h"
#include "platform/remote/DecodeMessages.h"

extern char** environ;

namespace platform::remote {

namespace {

constexpr char kProgram[] = "imagevcl-decoder";
// How often a wait looks at the load's cancel flag: Esc gives the window back this
// much later at most, besides the kill.
constexpr int kCancelCheckMs = 20;

// One line, once a process, in one write so that no other line cuts into it.
void TellOnce(const std::string& what) {
  static std::atomic<bool> told{false};
  if (told.exchange(true)) return;
  const std::string line = "imagevcl: " + what + "; pictures other than PNG cannot be opened\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

std::string Ending(int status) {
  if (status == -1) return "";
  if (WIFEXITED(status)) return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  if (WIFSIGNALED(status)) return " (signal " + std::to_string(WTERMSIG(status)) + ")";
  return "";
}

// The decoder with its end of the socket as stdin, stdout on /dev/null, stderr ours
// (what it has to say reaches the user as ours does), nothing else of ours open, and
// signals as a fresh program has them.
pid_t SpawnDecoder(const std::string& path, int socket, int* error) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if ((*error = posix_spawn_file_actions_init(&actions)) != 0) return -1;
  if ((*error = posix_spawnattr_init(&attributes)) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  std::string parent = std::to_string(getpid());
  std::string name = kProgram, flag = "--parent";
  char* argv[] = {name.data(), flag.data(), parent.data(), nullptr};
  pid_t pid = -1;
  *error = posix_spawn_file_actions_adddup2(&actions, socket, STDIN_FILENO);
  if (*error == 0)
    *error = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (*error == 0) *error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (*error == 0) *error = posix_spawnattr_setsigmask(&attributes, &none);
  if (*error == 0) *error = posix_spawnattr_setsigdefault(&attributes, &all);
  if (*error == 0)
    *error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (*error == 0) *error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return *error == 0 ? pid : -1;
}

}  // namespace

std::string DecoderProcess::ProgramPath() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  return (folder == "/" ? "" : folder) + "/" + kProgram;
}

std::unique_ptr<DecoderProcess> DecoderProcess::Start() {
  const std::string path = ProgramPath();
  if (path.empty()) {
    TellOnce(std::string(kProgram) + " not found: the program's own folder cannot be told");
    return nullptr;
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    TellOnce(path + " cannot be started (" + std::strerror(errno) + ")");
    return nullptr;
  }
  process::UniqueFd ours(ends[0]);
  const process::UniqueFd theirs(ends[1]);
  int error = 0;
  const pid_t pid = process::ProcessLauncher::Instance().Launch(
      [&](int* e) { return SpawnDecoder(path, theirs.Get(), e); }, &error);
  if (pid < 0) {
    if (error == ENOENT || error == ENOTDIR)
      TellOnce(std::string(kProgram) + " not found in " + ProgramFolder());
    else
      TellOnce(path + " cannot be started (" + std::strerror(error) + ")");
    return nullptr;
  }
  return std::make_unique<DecoderProcess>(pid, std::move(ours));
}

DecoderProcess::~DecoderProcess() {
  if (Running()) Kill();
}

int DecoderProcess::Kill() {
  int status = -1;
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    pid_t reaped;
    do {
      reaped = waitpid(pid_, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != pid_) status = -1;
  }
  pid_ = -1;
  socket_.Reset();
  return status;
}

bool DecoderProcess::AwaitRecord(const codec::DecodeOptions& options) const {
  pollfd readable{socket_.Get(), POLLIN, 0};
  // Without a cancel flag nothing can give the decode up: the wait is the decode's.
  const int slice = options.cancelled != nullptr ? kCancelCheckMs : -1;
  for (;;) {
    if (options.Cancelled()) return false;
    const int ready = poll(&readable, 1, slice);
    // A record, the decoder's end (a hang-up) or a fault: the receive tells which.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

DecoderProcess::Result DecoderProcess::Decode(codec::DecoderUnit unit, int body, uint64_t bodyBytes,
                                              const codec::DecodeOptions& options) {
  Result result;
  if (!Running()) return result;
  DecodeRequest request;
  request.unit = static_cast<uint32_t>(unit);
  request.maxPixelBytes = options.maxPixelBytes;
  request.hasBackground = options.background.has_value();
  request.background = options.background.value_or(0);
  request.bodyBytes = bodyBytes;
  if (!Send(socket_.Get(), request, body)) {
    const int status = Kill();
    if (greeted_) {
      result.outcome = Outcome::kUnsent;
    } else {
      TellOnce(ProgramPath() + " did not start" + Ending(status));
    }
    return result;
  }
  for (;;) {
    if (!AwaitRecord(options)) {
      Kill();
      result.outcome = Outcome::kCancelled;
      return result;
    }
    process::UniqueFd fd;
    if (!greeted_) {
      Hello hello;
      const Received received = Receive(socket_.Get(), hello, &fd);
      if (received != Received::kRecord) {
        TellOnce(ProgramPath() + " did not start" + Ending(Kill()));
        return result;
      }
      if (hello.protocol != kDecodeProtocol) {
        Kill();
        TellOnce(ProgramPath() + " is of another build (protocol " +
                 std::to_string(hello.protocol) + ", this program's is " +
                 std::to_string(kDecodeProtocol) + ")");
        return result;
      }
      greeted_ = true;
      continue;
    }
    DecodeAnswer answer;
    if (Receive(socket_.Get(), answer, &fd) != Received::kRecord ||
        answer.protocol != kDecodeProtocol) {
      Kill();  // crashed, killed, or talking nonsense: this load fails
      return result;
    }
    result.picture = AnsweredPicture(answer, std::move(fd), options);
    if (answer.decoded != 0 && !result.picture) {
      Kill();  // a picture that does not hold together: not to be asked again
      return result;
    }
    result.outcome = Outcome::kAnswered;
    return result;
  }
}

}  // namespace platform::remote
