#pragma once
// What passes between the viewer and its decoder program: one record a message on a
// SOCK_SEQPACKET socket, with a memory file (memfd) beside it where the record says so.
//   decoder -> viewer   Hello          once, first: the decoder has started
//   viewer  -> decoder  DecodeRequest  with the body, in a sealed memory file
//   viewer  -> decoder  DisplayFile    with the display's ICC profile, in a sealed
//                                      memory file, right after a request that says so
//   viewer  -> decoder  SpareFile      with the memory file of a picture the viewer has
//                                      let go, to decode the next picture into, after
//                                      the request (and its display) that says so
//   decoder -> viewer   DecodeAnswer   with the pixels, in a memory file, when decoded
// A request's kind may instead ask for an animation's frames, which the decoder keeps
// open between requests (one animation at a time, dropped by any other request that
// comes with a body, and by kEndFrames):
//   kOpenFrames   with the body (and display) as a decode's  -> FrameAnswer: the sides
//                                                               and plays, no pixels
//   kNextFrame    with a spare file where the request says so -> FrameAnswer: the next
//                                                               canvas in a memory file
//   kRewindFrames                                             -> FrameAnswer, no pixels
//   kEndFrames                                                   no answer
// The decoder answers each request but kEndFrames before it reads the next, and ends
// when the viewer's end of the socket closes. Both programs come from one build; the version keeps
// a decoder program left from another build from being spoken to.

#include <cstddef>
#include <cstdint>

#include "platform/process/Datagram.h"

namespace platform::remote {

inline constexpr uint32_t kDecodeProtocol = 4;

// A display profile larger than this is not sent, and not taken: no real one comes near
// it (Little CMS's conversions refuse such profiles too).
inline constexpr uint64_t kMostDisplayBytes = uint64_t{16} << 20;

struct Hello {
  uint32_t protocol = kDecodeProtocol;
};

enum class RequestKind : uint32_t {
  kDecode,        // the body's first frame
  kOpenFrames,    // the body's frames, kept open for the requests below
  kNextFrame,     // the next frame's canvas
  kRewindFrames,  // back before the first frame
  kEndFrames,     // the frames are let go; not answered
};

struct DecodeRequest {
  uint32_t protocol = kDecodeProtocol;
  RequestKind kind = RequestKind::kDecode;
  uint32_t unit = 0;  // a codec::DecoderUnit
  uint32_t unused = 0;
  int64_t maxPixelBytes = 0;
  uint32_t hasBackground = 0;
  uint32_t background = 0;  // 0x00RRGGBB
  uint64_t bodyBytes = 0;   // of the memory file beside the request
  // Of the display's ICC profile, whose record follows; 0: none follows, the display
  // is sRGB.
  uint64_t displayBytes = 0;
  // Of the spare memory file, whose record follows; 0: none follows.
  uint64_t spareBytes = 0;
};

// The display's profile for the request before it, in the memory file beside it.
struct DisplayFile {
  uint32_t protocol = kDecodeProtocol;
  uint32_t unused = 0;
  uint64_t bytes = 0;  // as the request says
};

// A memory file the viewer no longer maps nor holds, sealed against being cut or grown
// as the decoder sent it, in the memory file beside it: the decoder may write the next
// picture there, and keeps it for a later one while it does not fit.
struct SpareFile {
  uint32_t protocol = kDecodeProtocol;
  uint32_t unused = 0;
  uint64_t bytes = 0;  // as the request says
};

struct DecodeAnswer {
  uint32_t protocol = kDecodeProtocol;
  uint32_t decoded = 0;  // 0: no picture, and no memory file
  uint32_t frames = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t unused = 0;
  uint64_t stride = 0;      // in pixels
  uint64_t blockBytes = 0;  // the pixels' block, from the memory file's start
};

// The answer to a request about frames. To kOpenFrames: `opened`, and the canvas's sides
// and plays (0: for ever), and whether the load's picture is other than the first frame.
// To kNextFrame: `decoded` with the canvas beside it, as a
// DecodeAnswer's pixels are, its delay and whether it ends a loop; or none, and whether
// the frames broke there (else they ended).
struct FrameAnswer {
  uint32_t protocol = kDecodeProtocol;
  uint32_t opened = 0;
  uint32_t decoded = 0;
  uint32_t broken = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t plays = 0;
  int32_t delayMs = 0;
  uint32_t endsLoop = 0;
  uint32_t showsOther = 0;  // to kOpenFrames: the picture the load shows is no frame
  uint64_t stride = 0;      // in pixels
  uint64_t blockBytes = 0;  // the pixels' block, from the memory file's start
};

// The records travel as the child programs' datagrams do.
using process::Receive;
using process::Received;
using process::Send;

}  // namespace platform::remote
