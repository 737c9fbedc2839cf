#pragma once
// The picture formats behind one interface: each format is one small unit that
// recognises its bodies by their first bytes and decodes the first frame whole or not
// at all. Pixels come out as PixelBuffer words, oriented as the file says (EXIF and
// the like), and, when a background is given, composited over it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/PixelBuffer.h"

namespace platform::codec {

struct DecodeOptions {
  // width x height x 4 above this is refused from the header, before any pixel memory.
  int64_t maxPixelBytes = int64_t{1} << 30;
  // 0x00RRGGBB: the pixels come out opaque, put over it. None: premultiplied alpha.
  std::optional<uint32_t> background;
};

struct Picture {
  PixelBuffer pixels;   // the first frame as shown: after orientation
  uint32_t frames = 1;  // along the first frame dimension (frames, pages or images)
};

// How many first bytes Recognises is shown (fewer when the body is shorter).
constexpr size_t kSniffBytes = 64;

class FormatDecoder {
 public:
  virtual ~FormatDecoder() = default;
  virtual bool Recognises(std::span<const uint8_t> head) const = 0;
  // Nothing for a body that does not decode; never throws and never reads outside
  // the body, whatever it holds.
  virtual std::optional<Picture> Decode(std::span<const uint8_t> body,
                                        const DecodeOptions& options) const = 0;
};

// A decoder fed the body as it arrives, so that decoding overlaps the transfer.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // False once the body is known to be broken or refused; feed no more then.
  virtual bool Feed(std::span<const uint8_t> bytes) = 0;
  // The body is complete: the picture, or nothing.
  virtual std::optional<Picture> Finish() = 0;
};

}  // namespace platform::codec
