#pragma once
// The picture formats behind one interface: each format is decoded by one small unit,
// which decodes the first frame whole or not at all. Pixels come out as PixelBuffer
// words, oriented as the file says (EXIF and the like), and, when a background is
// given, composited over it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/codec/ColorConversion.h"
#include "platform/codec/FrameSource.h"
#include "platform/codec/PixelBuffer.h"

namespace platform::codec {

struct DecodeOptions {
  // Every byte a decoder allocates for the picture counts against this: the pixels, and
  // its working memory (rows, staging, kept compressed data, a turned copy, a library's
  // buffers and canvases). A picture that would take more is refused, from its header
  // where the header tells, before the memory is allocated (PixelLimit.h).
  int64_t maxPixelBytes = int64_t{1} << 30;
  // 0x00RRGGBB: the pixels come out opaque, put over it. None: premultiplied alpha.
  std::optional<uint32_t> background;
  // Set by a load that may be given up (Esc, the close button): once it reads true the
  // decode may stop where it stands and fail; its picture is not wanted any more.
  const std::atomic<bool>* cancelled = nullptr;
  // Not 0 x 0: the picture is first shown within this size (its sides as shown, after
  // orientation), and a unit that decodes at reduced scales may give the smallest of them
  // that still covers it in both directions. What counts against the limit, and what is
  // refused, stays what the whole picture takes.
  int shownWidth = 0, shownHeight = 0;
  // The display's colours: a picture that describes its own is converted to them as it
  // is decoded (ColorConversion.h). None: sRGB.
  DisplayProfile display;

  bool Cancelled() const {
    return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
  }
};

struct Picture {
  PixelBuffer pixels;   // the first frame as shown: after orientation
  uint32_t frames = 1;  // along the first frame dimension (frames, pages or images)
  // The picture's own size when the pixels are a reduced decode of it; 0 when they are
  // the whole picture.
  int wholeWidth = 0, wholeHeight = 0;

  bool Reduced() const { return wholeWidth > 0; }
};

// What a stream decoder has of its picture while the body still comes: the pixels it
// decodes into, of the picture's size, and which of them are final, as they will be in
// the picture. No pixels: nothing can be shown yet, or the unit shows nothing before its
// end.
struct Arrival {
  const PixelBuffer* pixels = nullptr;
  // The rows from the top that are final.
  int rows = 0;
  // Of an interlaced picture (Adam7): how many of its seven passes are in whole; every
  // pixel of those passes is final, the others still to come.
  int passes = 0;
  // Of a picture in several scans (progressive JPEG): how many are in the pixels, every
  // pixel of them coarse until the last. Each new count is a new picture in whole.
  int scans = 0;
  // The picture's own size when the pixels are a reduced decode of it; 0: the same.
  int wholeWidth = 0, wholeHeight = 0;
};

// A decoder fed the body as it arrives, so that decoding overlaps the transfer.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // False once the body is known to be broken or refused; feed no more then.
  virtual bool Feed(std::span<const uint8_t> bytes) = 0;
  // The body is complete: the picture, or nothing.
  virtual std::optional<Picture> Finish() = 0;
  // What can be shown of the picture before the body is complete (Arrival). Between
  // feeds, on the thread that feeds; valid until the next feed.
  virtual Arrival Arrived() { return {}; }
};

// A format unit. Which bodies go to it is the table's business (FormatTable.h): the
// registry hands it the bodies whose first bytes match a row that names it.
class FormatDecoder {
 public:
  virtual ~FormatDecoder() = default;
  // Nothing for a body that does not decode; never throws and never reads outside
  // the body, whatever it holds.
  virtual std::optional<Picture> Decode(std::span<const uint8_t> body,
                                        const DecodeOptions& options) const = 0;
  // The same for a body the caller no longer needs: the unit may overwrite its bytes
  // as it goes, instead of copying what it keeps. Unless the unit does better, Decode.
  virtual std::optional<Picture> DecodeReusingBody(std::span<uint8_t> body,
                                                   const DecodeOptions& options) const {
    return Decode(body, options);
  }
  // The frames of an animation whose first frame Decode gave, composed over
  // `options.background` as Decode composes it, the body kept by the source; null for a
  // unit or body without frames to play (pages and the images of an icon are none).
  virtual std::unique_ptr<FrameSource> OpenFrames(std::string body,
                                                  const DecodeOptions& options) const {
    (void)body, (void)options;
    return nullptr;
  }
  // A decoder for one body fed as it arrives, or null for a unit that decodes whole
  // bodies only. Each stream decoder touches nothing shared: one per worker thread.
  virtual std::unique_ptr<StreamDecoder> StartStream(const DecodeOptions& options) const {
    (void)options;
    return nullptr;
  }
  // For a unit whose bodies are decoded whole at their end: a decoder fed the same body
  // as it arrives only to tell what can be shown of it (its Arrived), never asked to
  // Finish; null where nothing can be shown before the end.
  virtual std::unique_ptr<StreamDecoder> WatchArrival(const DecodeOptions& options) const {
    (void)options;
    return nullptr;
  }
};

}  // namespace platform::codec
