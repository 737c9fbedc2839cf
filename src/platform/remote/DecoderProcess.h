#pragma once
// One running decoder program (imagevcl-decoder, beside this program's own file) and
// the socket to it: a request sent, its answer waited for while the load's cancel flag
// is watched. Given up, or when the decoder dies, the process is killed and reaped;
// the object ends it in any case.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/codec/Decoder.h"
#include "platform/codec/FormatTable.h"
#include "platform/process/UniqueFd.h"
#include "platform/remote/DecodeMessages.h"

namespace platform::remote {

class DecoderProcess {
 public:
  // The program's path: imagevcl-decoder in ProgramFolder(); empty when that is unknown.
  static std::string ProgramPath();

  // A started decoder program, or null; why not is told on stderr, once a process.
  static std::unique_ptr<DecoderProcess> Start();
  // Takes over a started decoder, `socket` its end of the socket pair.
  DecoderProcess(pid_t pid, process::UniqueFd socket) : pid_(pid), socket_(std::move(socket)) {}
  ~DecoderProcess();
  DecoderProcess(const DecoderProcess&) = delete;
  DecoderProcess& operator=(const DecoderProcess&) = delete;

  enum class Outcome {
    kAnswered,   // the decoder answered: a picture or none; it can take the next request
    kCancelled,  // the load was given up: the decoder was killed
    kUnsent,     // the request did not reach a decoder that had answered before: it
                 // ended while it was idle (a kill from outside)
    kLost,       // the decoder ended before it answered (a crash, a kill from outside)
  };
  struct Result {
    Outcome outcome = Outcome::kLost;
    std::optional<codec::Picture> picture;
  };
  // The body, in a sealed memory file of `bodyBytes`, decoded by `unit` over there.
  Result Decode(codec::DecoderUnit unit, int body, uint64_t bodyBytes,
                const codec::DecodeOptions& options);

  // An animation's frames, opened over there from the body as Decode takes it, and
  // kept open there for the requests below until EndFrames or another Decode or
  // OpenFrames. The waits below are given up, and the decoder killed, once the cancel
  // flag reads true or after `timeoutMs` (-1: never).
  struct Opened {
    Outcome outcome = Outcome::kLost;
    bool opened = false;  // the unit has frames to play: their canvas's sides and plays
    int width = 0, height = 0;
    uint32_t plays = 0;
    bool loadShowsFirst = true;  // the picture the load shows is the first frame
  };
  Opened OpenFrames(codec::DecoderUnit unit, int body, uint64_t bodyBytes,
                    const codec::DecodeOptions& options);
  struct NextResult {
    Outcome outcome = Outcome::kLost;
    std::optional<codec::AnimationFrame> frame;  // its canvas checked to be width x height
    bool broken = false;  // answered without a frame: they broke there (else they ended)
  };
  NextResult NextFrame(int width, int height, const codec::DecodeOptions& options, int timeoutMs);
  Outcome RewindFrames(const codec::DecodeOptions& options, int timeoutMs);
  // The frames are let go over there; nothing is waited for.
  void EndFrames();

  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0; }

 private:
  // Sends `request` (with `body` unless -1, and the display and a spare file where it
  // takes them) and receives its answer into `answer` and `fd`.
  template <class Answer>
  Outcome Ask(DecodeRequest request, int body, const codec::DecodeOptions& options, int timeoutMs,
              Answer* answer, process::UniqueFd* fd);
  // Waits for the decoder's next record; false when the load was given up first, or
  // `timeoutMs` (unless -1) went by.
  bool AwaitRecord(const codec::DecodeOptions& options, int timeoutMs) const;
  // SIGKILL and reaped; the status waitpid gave, -1 when it gave none.
  int Kill();

  pid_t pid_ = -1;
  process::UniqueFd socket_;
  bool greeted_ = false;  // its first record, the hello, has come
  // The display profile last sent, and the sealed copy of it sent beside its requests.
  codec::DisplayProfile sealedDisplay_;
  process::UniqueFd displayFile_;
};

}  // namespace platform::remote
