#include "platform/codec/AvifFrames.h"

#include <algorithm>
#include <cmath>

#include "platform/codec/HeifSequence.h"
#include "platform/codec/Orientation.h"
#include "platform/codec/PixelLimit.h"

namespace platform::codec {

namespace {

// A sample's duration in milliseconds, as long as the clock's timescale tells.
int64_t DurationMs(const avifImageTiming& timing) {
  if (timing.timescale == 0) return 0;
  const double ms = static_cast<double>(timing.durationInTimescales) * 1000.0 /
                    static_cast<double>(timing.timescale);
  return ms >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(std::lround(ms));
}

}  // namespace

std::unique_ptr<AvifFrames> AvifFrames::Open(std::string body, int threads,
                                             const DecodeOptions& options) {
  if (body.empty() || options.maxPixelBytes <= 0) return nullptr;
  std::unique_ptr<AvifFrames> frames(new AvifFrames());
  frames->body_ = std::move(body);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(frames->body_.data()),
                                       frames->body_.size());
  frames->decoder_ = avif::ParsedDecoder(bytes, threads, options);
  if (!frames->decoder_ || frames->decoder_->imageCount < 2) return nullptr;
  // Beside a decode, the player holds two canvases: the one shown and the one ready.
  const avifImage& header = *frames->decoder_->image;
  const uint64_t canvases = MulBytes(PixelBufferBytes(header.width, header.height), 2);
  const std::optional<avif::FrameShape> shape = avif::ShapeOf(*frames->decoder_, options, canvases);
  if (!shape) return nullptr;
  frames->shape_ = *shape;
  // dav1d is held to the pixels counted, for every frame.
  frames->decoder_->imageSizeLimit = std::max<uint32_t>(1, shape->codedWidth * shape->codedHeight);
  if (avifDecoderReset(frames->decoder_.get()) != AVIF_RESULT_OK) return nullptr;
  frames->width_ = avif::ShownWidth(*shape);
  frames->height_ = avif::ShownHeight(*shape);
  // libavif 0.11 does not read the edit list: our own reading of the boxes does.
  frames->plays_ = HeifSequencePlays(bytes);
  frames->options_ = options;
  // The load's flag is the load's: the frames play on long after it.
  frames->options_.cancelled = nullptr;
  return frames;
}

void AvifFrames::Rewind() {
  if (avifDecoderReset(decoder_.get()) != AVIF_RESULT_OK) broken_ = true;
}

std::optional<AnimationFrame> AvifFrames::Next() {
  if (broken_) return std::nullopt;
  try {
    avifDecoder* d = decoder_.get();
    const avifResult result = avifDecoderNextImage(d);
    if (result == AVIF_RESULT_NO_IMAGES_REMAINING) return std::nullopt;
    if (result != AVIF_RESULT_OK || !avif::OfShape(*d->image, shape_)) {
      broken_ = true;
      return std::nullopt;
    }
    AnimationFrame frame;
    const int width = static_cast<int>(shape_.crop.width);
    const int height = static_cast<int>(shape_.crop.height);
    // Unturned, the frame is written straight into the canvas handed out.
    frame.canvas = shape_.orientation == 1 ? CanvasToHandOut(width, height)
                                           : PixelBuffer::Allocate(width, height);
    if (frame.canvas.Empty() ||
        !avif::FrameWords(*d->image, shape_, options_, frame.canvas, [] {})) {
      broken_ = true;
      return std::nullopt;
    }
    if (shape_.orientation != 1) {
      frame.canvas = Orient(std::move(frame.canvas), shape_.orientation);
      if (frame.canvas.Empty()) {
        broken_ = true;
        return std::nullopt;
      }
    }
    frame.delayMs = ShownDelay(DurationMs(d->imageTiming));
    frame.endsLoop = d->imageIndex + 1 >= d->imageCount;
    return frame;
  } catch (...) {
    broken_ = true;  // out of memory inside the library
    return std::nullopt;
  }
}

}  // namespace platform::codec
