#include "platform/remote/DecoderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/module/ProgramFolder.h"
#include "platform/process/HelperProgram.h"
#include "platform/process/ProcessLauncher.h"
#include "platform/remote/AnsweredPicture.h"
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

bool DecoderProcess::AwaitRecord(const codec::DecodeOptions& options, int timeoutMs) const {
  pollfd readable{socket_.Get(), POLLIN, 0};
  // Without a cancel flag or a time limit nothing can give the decode up: the wait is
  // the decode's.
  const bool watched = options.cancelled != nullptr || timeoutMs >= 0;
  const int slice = watched ? kCancelCheckMs : -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (options.Cancelled()) return false;
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
    const int ready = poll(&readable, 1, slice);
    // A record, the decoder's end (a hang-up) or a fault: the receive tells which.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

template <class Answer>
DecoderProcess::Outcome DecoderProcess::Ask(DecodeRequest request, int body,
                                            const codec::DecodeOptions& options, int timeoutMs,
                                            Answer* answer, process::UniqueFd* fd) {
  if (!Running()) return Outcome::kLost;
  request.maxPixelBytes = options.maxPixelBytes;
  request.hasBackground = options.background.has_value();
  request.background = options.background.value_or(0);
  // The display's profile goes in a memory file of its own, sealed once for each
  // display and sent again beside every request with a body while the display stays.
  const codec::DisplayProfile& display = options.display;
  const bool withDisplay =
      body >= 0 && display && !display->empty() && display->size() <= kMostDisplayBytes;
  if (withDisplay && display != sealedDisplay_) {
    sealedDisplay_.reset();
    displayFile_ = SealedCopy(*display);
    if (!displayFile_.Valid()) return Outcome::kAnswered;  // no memory for it: nothing
    sealedDisplay_ = display;
  }
  request.displayBytes = withDisplay ? display->size() : 0;
  DisplayFile displayFile;
  displayFile.bytes = request.displayBytes;
  // The memory of a picture let go goes along for this picture's pixels; from here on
  // the decoder holds it alone, and what it writes there nothing here reads. Only
  // requests that give pixels take it.
  SpareFile spare;
  const bool givesPixels =
      request.kind == RequestKind::kDecode || request.kind == RequestKind::kNextFrame;
  const process::UniqueFd spareFile =
      givesPixels ? SparePixelFile::Pictures().Take(&spare.bytes) : process::UniqueFd();
  request.spareBytes = spareFile.Valid() ? spare.bytes : 0;
  if (!Send(socket_.Get(), request, body) ||
      (withDisplay && !Send(socket_.Get(), displayFile, displayFile_.Get())) ||
      (spareFile.Valid() && !Send(socket_.Get(), spare, spareFile.Get()))) {
    const int status = Kill();
    if (greeted_) return Outcome::kUnsent;
    TellOnce(ProgramPath() + " did not start" + process::HowItEnded(status));
    return Outcome::kLost;
  }
  if (request.kind == RequestKind::kEndFrames) return Outcome::kAnswered;  // none comes
  for (;;) {
    if (!AwaitRecord(options, timeoutMs)) {
      Kill();
      return Outcome::kCancelled;
    }
    if (!greeted_) {
      Hello hello;
      process::UniqueFd none;
      const Received received = Receive(socket_.Get(), hello, &none);
      if (received != Received::kRecord) {
        TellOnce(ProgramPath() + " did not start" + process::HowItEnded(Kill()));
        return Outcome::kLost;
      }
      if (hello.protocol != kDecodeProtocol) {
        Kill();
        TellOnce(ProgramPath() + " is of another build (protocol " +
                 std::to_string(hello.protocol) + ", this program's is " +
                 std::to_string(kDecodeProtocol) + ")");
        return Outcome::kLost;
      }
      greeted_ = true;
      continue;
    }
    if (Receive(socket_.Get(), *answer, fd) != Received::kRecord ||
        answer->protocol != kDecodeProtocol) {
      Kill();  // crashed, killed, or talking nonsense
      return Outcome::kLost;
    }
    return Outcome::kAnswered;
  }
}

DecoderProcess::Result DecoderProcess::Decode(codec::DecoderUnit unit, int body, uint64_t bodyBytes,
                                              const codec::DecodeOptions& options) {
  Result result;
  DecodeRequest request;
  request.unit = static_cast<uint32_t>(unit);
  request.bodyBytes = bodyBytes;
  DecodeAnswer answer;
  process::UniqueFd fd;
  result.outcome = Ask(request, body, options, -1, &answer, &fd);
  if (result.outcome != Outcome::kAnswered) return result;
  result.picture = AnsweredPicture(answer, std::move(fd), options);
  if (answer.decoded != 0 && !result.picture) {
    Kill();  // a picture that does not hold together: not to be asked again
    result.outcome = Outcome::kLost;
  }
  return result;
}

DecoderProcess::Opened DecoderProcess::OpenFrames(codec::DecoderUnit unit, int body,
                                                  uint64_t bodyBytes,
                                                  const codec::DecodeOptions& options) {
  Opened opened;
  DecodeRequest request;
  request.kind = RequestKind::kOpenFrames;
  request.unit = static_cast<uint32_t>(unit);
  request.bodyBytes = bodyBytes;
  FrameAnswer answer;
  process::UniqueFd fd;
  opened.outcome = Ask(request, body, options, -1, &answer, &fd);
  if (opened.outcome != Outcome::kAnswered || answer.opened == 0) return opened;
  if (answer.width <= 0 || answer.height <= 0) {
    Kill();  // sides that no canvas has: not to be asked again
    opened.outcome = Outcome::kLost;
    return opened;
  }
  opened.opened = true;
  opened.width = answer.width;
  opened.height = answer.height;
  opened.plays = answer.plays;
  opened.loadShowsFirst = answer.showsOther == 0;
  return opened;
}

DecoderProcess::NextResult DecoderProcess::NextFrame(int width, int height,
                                                     const codec::DecodeOptions& options,
                                                     int timeoutMs) {
  NextResult result;
  DecodeRequest request;
  request.kind = RequestKind::kNextFrame;
  FrameAnswer answer;
  process::UniqueFd fd;
  result.outcome = Ask(request, -1, options, timeoutMs, &answer, &fd);
  if (result.outcome != Outcome::kAnswered) return result;
  if (answer.decoded == 0) {
    result.broken = answer.broken != 0;
    return result;
  }
  std::optional<codec::PixelBuffer> canvas =
      answer.width == width && answer.height == height
          ? AnsweredPixels(answer.width, answer.height, answer.stride, answer.blockBytes,
                           std::move(fd), options)
          : std::nullopt;
  if (!canvas) {
    Kill();  // a canvas that does not hold together: not to be asked again
    result.outcome = Outcome::kLost;
    return result;
  }
  codec::AnimationFrame frame;
  frame.canvas = std::move(*canvas);
  frame.delayMs = codec::ShownDelay(answer.delayMs);
  frame.endsLoop = answer.endsLoop != 0;
  result.frame = std::move(frame);
  return result;
}

DecoderProcess::Outcome DecoderProcess::RewindFrames(const codec::DecodeOptions& options,
                                                     int timeoutMs) {
  DecodeRequest request;
  request.kind = RequestKind::kRewindFrames;
  FrameAnswer answer;
  process::UniqueFd fd;
  return Ask(request, -1, options, timeoutMs, &answer, &fd);
}

void DecoderProcess::EndFrames() {
  DecodeRequest request;
  request.kind = RequestKind::kEndFrames;
  FrameAnswer none;
  Ask(request, -1, codec::DecodeOptions(), -1, &none, nullptr);
}

}  // namespace platform::remote
