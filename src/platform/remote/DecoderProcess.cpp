#include "platform/remote/DecoderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/module/ProgramFolder.h"
#include "platform/process/HelperProgram.h"
#include "platform/process/ProcessLauncher.h"
#include "platform/remote/AnsweredPicture.h"
#include "platform/remote/DecodeMessages.h"
#include "platform/remote/MemoryFile.h"
#include "platform/remote/SparePixelFile.h"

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
  const std::string line =
      "imagevcl: " + what + "; pictures other than PNG, JPEG, WebP and TGA cannot be opened\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

std::string DecoderProcess::ProgramPath() {
  return process::HelperPath(ProgramFolder(), kProgram);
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
      [&](int* e) { return process::SpawnHelper(path, kProgram, theirs.Get(), STDIN_FILENO, e); },
      &error);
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
  // The display's profile goes in a memory file of its own, sealed once for each
  // display and sent again beside every request while the display stays.
  const codec::DisplayProfile& display = options.display;
  const bool withDisplay = display && !display->empty() && display->size() <= kMostDisplayBytes;
  if (withDisplay && display != sealedDisplay_) {
    sealedDisplay_.reset();
    displayFile_ = SealedCopy(*display);
    if (!displayFile_.Valid()) {
      result.outcome = Outcome::kAnswered;  // no memory for it: the decoder is still fine
      return result;
    }
    sealedDisplay_ = display;
  }
  request.displayBytes = withDisplay ? display->size() : 0;
  DisplayFile displayFile;
  displayFile.bytes = request.displayBytes;
  // The memory of a picture let go goes along for this picture's pixels; from here on
  // the decoder holds it alone, and what it writes there nothing here reads.
  SpareFile spare;
  const process::UniqueFd spareFile = SparePixelFile::Pictures().Take(&spare.bytes);
  request.spareBytes = spareFile.Valid() ? spare.bytes : 0;
  if (!Send(socket_.Get(), request, body) ||
      (withDisplay && !Send(socket_.Get(), displayFile, displayFile_.Get())) ||
      (spareFile.Valid() && !Send(socket_.Get(), spare, spareFile.Get()))) {
    const int status = Kill();
    if (greeted_) {
      result.outcome = Outcome::kUnsent;
    } else {
      TellOnce(ProgramPath() + " did not start" + process::HowItEnded(status));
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
        TellOnce(ProgramPath() + " did not start" + process::HowItEnded(Kill()));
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
