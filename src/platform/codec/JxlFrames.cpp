#include "platform/codec/JxlFrames.h"

#include <cmath>

#include "platform/codec/PixelLimit.h"

namespace platform::codec {

namespace {

constexpr int kEvents =
    JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE;

// A frame's duration in milliseconds, as long as the animation's ticks make it.
int64_t DurationMs(uint32_t ticks, const JxlAnimationHeader& animation) {
  if (animation.tps_numerator == 0) return 0;
  const double ms =
      static_cast<double>(ticks) * 1000.0 * animation.tps_denominator / animation.tps_numerator;
  return ms >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(std::lround(ms));
}

}  // namespace

bool JxlFrames::Input() {
  // libjxl 0.7 forgets the events subscribed to when it rewinds.
  if (JxlDecoderSubscribeEvents(decoder_.get(), kEvents) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder_.get(), reinterpret_cast<const uint8_t*>(body_.data()),
                         body_.size()) != JXL_DEC_SUCCESS)
    return false;
  JxlDecoderCloseInput(decoder_.get());
  return true;
}

std::unique_ptr<JxlFrames> JxlFrames::Open(std::string body, const DecodeOptions& options) {
  if (body.empty() || options.maxPixelBytes <= 0) return nullptr;
  std::unique_ptr<JxlFrames> frames(new JxlFrames(options));
  frames->body_ = std::move(body);
  frames->options_ = options;
  // The load's flag is the load's: the frames play on long after it.
  frames->options_.cancelled = nullptr;
  frames->manager_ = frames->memory_.Manager();
  frames->decoder_ = JxlDecoderMake(&frames->manager_);
  JxlDecoder* dec = frames->decoder_.get();
  if (dec == nullptr) return nullptr;
  if (frames->body_.size() >= jxl::kThreadedFromBytes) {
    frames->runner_ = JxlThreadParallelRunnerMake(&frames->manager_, jxl::RunnerThreads());
    if (frames->runner_ && JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner,
                                                       frames->runner_.get()) != JXL_DEC_SUCCESS)
      return nullptr;
  }
  if (JxlDecoderSetKeepOrientation(dec, JXL_FALSE) != JXL_DEC_SUCCESS ||
      // Straight alpha out whatever the file stores, premultiplied here once.
      JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS || !frames->Input())
    return nullptr;
  // The headers up to the first frame's: the frames' sides, timing and colours.
  JxlBasicInfo& info = frames->info_;
  if (JxlDecoderProcessInput(dec) != JXL_DEC_BASIC_INFO ||
      JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS || !info.have_animation)
    return nullptr;
  const uint64_t canvases = MulBytes(PixelBufferBytes(info.xsize, info.ysize), 3);
  if (!WithinPixelLimit(info.xsize, info.ysize, options) ||
      !frames->memory_.Take(AddBytes(canvases, jxl::LibraryPlaneBytes(info))))
    return nullptr;
  if (JxlDecoderProcessInput(dec) != JXL_DEC_COLOR_ENCODING) return nullptr;
  jxl::SetWantedColours(dec, info, frames->options_);
  frames->out_ = jxl::ColoursOut(dec, info, frames->options_, frames->memory_);
  frames->width_ = static_cast<int>(info.xsize);
  frames->height_ = static_cast<int>(info.ysize);
  frames->plays_ = info.animation.num_loops;
  return frames;
}

void JxlFrames::Rewind() {
  JxlDecoderRewind(decoder_.get());
  if (!Input()) broken_ = true;
}

std::optional<AnimationFrame> JxlFrames::Next() {
  if (broken_) return std::nullopt;
  try {
    JxlDecoder* dec = decoder_.get();
    AnimationFrame frame;
    JxlFrameHeader header{};
    for (;;) {
      const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
      if (status == JXL_DEC_SUCCESS) return std::nullopt;  // the last frame was given
      if (status == JXL_DEC_BASIC_INFO) continue;          // again, after a rewind
      if (status == JXL_DEC_COLOR_ENCODING) {
        jxl::SetWantedColours(dec, info_, options_);
        continue;
      }
      if (status == JXL_DEC_FRAME) {
        if (JxlDecoderGetFrameHeader(dec, &header) != JXL_DEC_SUCCESS) break;
        continue;
      }
      if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
        if (!frame.canvas.Empty()) break;  // a frame asked for twice
        frame.canvas = CanvasToHandOut(width_, height_);
        if (frame.canvas.Empty() || !jxl::SetOutBuffer(dec, out_, frame.canvas)) break;
        continue;
      }
      if (status != JXL_DEC_FULL_IMAGE || frame.canvas.Empty() ||
          !jxl::RgbaToWords(frame.canvas, info_.alpha_bits > 0, out_.conversion.get(),
                            out_.deep.get(), options_, runner_.get()))
        break;  // an error, or a body that ends inside a frame
      frame.delayMs = ShownDelay(DurationMs(header.duration, info_.animation));
      frame.endsLoop = header.is_last != JXL_FALSE;
      return frame;
    }
  } catch (...) {
    // Out of memory inside the library.
  }
  broken_ = true;
  return std::nullopt;
}

}  // namespace platform::codec
