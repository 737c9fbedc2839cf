#pragma once
// Inside the platform layer only: what a load tells its PictureArrival, gathered on the
// download's worker thread as the body comes. The rows a stream decoder has made final
// are copied once each, as they become final, into a picture of the arrival's own (the
// decoder's pixels may go at any moment on the worker), reduced for a large picture; an
// interlaced picture's passes
// are put, as each comes in whole, into a new picture of coarse blocks, and each scan of
// a picture in several scans into a new picture of its own. Every kPace at
// most, the window is told of the rows in it, or while there are none, of the share of
// the body received.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Bitmap.h"
#include "platform/Geometry.h"
#include "platform/PictureArrival.h"
#include "platform/codec/Decoder.h"
#include "platform/core/RepeatingCall.h"

namespace platform {

class ArrivalFeed {
 public:
  static constexpr std::chrono::milliseconds kPace{60};
  // A picture of more bytes than this is shown while it arrives kReduction times smaller
  // each way, so the copy costs a sixteenth of the picture beside it, not a second one.
  static constexpr int64_t kMostWholeBytes = int64_t{16} << 20;
  static constexpr int kReduction = 4;

  // On the toolkit's thread. `background`: 0x00RRGGBB, what the rows are decoded over.
  ArrivalFeed(PictureArrival& arrival, uint32_t background);
  ~ArrivalFeed();
  ArrivalFeed(const ArrivalFeed&) = delete;
  ArrivalFeed& operator=(const ArrivalFeed&) = delete;

  // On the worker: the body begins, of `length` bytes (-1: not known).
  void Begin(int64_t length);
  // On the worker, after each piece of the body: `bytes` more came, and `stream`, when the
  // body is being decoded on the way, has what can be shown of it.
  void Came(size_t bytes, codec::StreamDecoder* stream);
  // On the toolkit's thread, once the load is over: what was still on its way is dropped.
  void End();

  // The factor a picture of these pixels is reduced by while it arrives.
  static int ScaleFor(const codec::PixelBuffer& pixels);

 private:
  // What `stream` has made final since the last time, copied; false when nothing can be.
  bool Copy(codec::StreamDecoder& stream);
  // The passes of an interlaced picture in whole, each pixel of them over the block it
  // stands for until the next passes come, in a new picture for each pass.
  bool CopyPasses(const codec::Arrival& arrival);
  // The scans so far of a picture in several scans, every row, in a new picture for each.
  bool CopyScans(const codec::Arrival& arrival);
  bool Start(const codec::Arrival& arrival);  // the sizes, from the first pixels seen

  // On the toolkit's thread, every kPace: what the worker has published since.
  void Tell();

  PictureArrival& arrival_;
  std::unique_ptr<RepeatingCall> ticks_;  // null once the load is over
  const uint32_t background_;
  // What the worker publishes for Tell.
  struct Published {
    int64_t received = 0;
    Bitmap picture;  // empty while no row is
    int rows = 0;
    int passes = 0;
    int scans = 0;
  };
  std::mutex mutex_;
  Published published_;
  Published told_;       // the toolkit thread's: the last told
  int64_t length_ = -1;  // under the mutex
  // The worker's own.
  std::chrono::steady_clock::time_point due_{};
  int64_t received_ = 0;
  bool refused_ = false;  // no memory for the arrival's picture
  Size whole_{};          // the picture's size (under the mutex once set)
  Size decoded_{};        // the stream decoder's pixels', the picture's or a reduced one's
  int scale_ = 1;
  Bitmap shown_;  // the arrival's picture, wrapping `pixels_` (rows) or its own (passes)
  uint32_t* pixels_ = nullptr;
  size_t stride_ = 0;           // in pixels
  int width_ = 0, height_ = 0;  // of `shown_`
  int copied_ = 0;              // rows from the top in `shown_`
  int shownPasses_ = 0;         // of an interlaced picture, the passes in `shown_`
  int shownScans_ = 0;          // of a picture in several scans, the scans in `shown_`
};

}  // namespace platform
