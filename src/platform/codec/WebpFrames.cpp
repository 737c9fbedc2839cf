#include "platform/codec/WebpFrames.h"

#include <webp/demux.h>

#include <cstring>

#include "platform/codec/PixelLimit.h"
#include "platform/codec/WebpLayout.h"

namespace platform::codec {

namespace {

// The ICC profile of the file's ICCP chunk, if it has one.
ColorDescription EmbeddedColors(const WebPDemuxer* demux) {
  ColorDescription colors;
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
    colors.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return colors;
}

}  // namespace

struct WebpFrames::Decoder {
  WebPAnimDecoder* decoder = nullptr;
  ~Decoder() { WebPAnimDecoderDelete(decoder); }
};

WebpFrames::~WebpFrames() = default;

std::unique_ptr<WebpFrames> WebpFrames::Open(std::string body, const DecodeOptions& options) {
  std::unique_ptr<WebpFrames> frames(new WebpFrames());
  frames->body_ = std::move(body);
  std::string& whole = frames->body_;
  // A cut animation is the frames whose chunks came whole: the body ends after them and
  // its RIFF header says so, and libwebp's decoder reads it as a whole animation.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(whole.data()),
                                       whole.size());
  if (whole.size() >= 12 && whole.size() < WebpRiffBytes(bytes)) {
    frames->cut_ = true;
    whole.resize(WebpWholeChunkBytes(bytes));
    const size_t riff = whole.size() - 8;
    for (int i = 0; i < 4; ++i) whole[4 + i] = static_cast<char>(riff >> (8 * i) & 0xFF);
  }
  const WebPData data = {reinterpret_cast<const uint8_t*>(frames->body_.data()),
                         frames->body_.size()};
  // The canvas's sides from the container, checked before libwebp allocates its canvases.
  {
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return nullptr;
    const uint64_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const uint64_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    const bool animated = (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
    const ColorDescription colors = EmbeddedColors(demux);
    WebPDemuxDelete(demux);
    if (!animated || !WithinPixelLimit(width, height, options) ||
        MulBytes(PixelBufferBytes(width, height), 3) > static_cast<uint64_t>(options.maxPixelBytes))
      return nullptr;
    frames->colors_ =
        ColorConversion::Find(colors, options.display, RowLayout::kPremultipliedWords);
  }
  WebPAnimDecoderOptions decoderOptions;
  if (!WebPAnimDecoderOptionsInit(&decoderOptions)) return nullptr;
  // Premultiplied B, G, R, A bytes: the words of a PixelBuffer on this machine.
  decoderOptions.color_mode = MODE_bgrA;
  decoderOptions.use_threads = 1;
  frames->decoder_ = std::make_unique<Decoder>();
  frames->decoder_->decoder = WebPAnimDecoderNew(&data, &decoderOptions);
  WebPAnimInfo info;
  if (frames->decoder_->decoder == nullptr ||
      !WebPAnimDecoderGetInfo(frames->decoder_->decoder, &info) || info.frame_count == 0)
    return nullptr;
  frames->width_ = static_cast<int>(info.canvas_width);
  frames->height_ = static_cast<int>(info.canvas_height);
  frames->plays_ = info.loop_count;
  frames->background_ = options.background;
  return frames;
}

void WebpFrames::Rewind() {
  WebPAnimDecoderReset(decoder_->decoder);
  lastTimestamp_ = 0;
  broken_ = false;
}

std::optional<AnimationFrame> WebpFrames::Next() {
  WebPAnimDecoder* decoder = decoder_->decoder;
  if (broken_) return std::nullopt;
  if (!WebPAnimDecoderHasMoreFrames(decoder)) {
    // Past the last whole frame of a cut body: the frame after it did not come whole.
    broken_ = cut_;
    return std::nullopt;
  }
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
    broken_ = true;
    return std::nullopt;
  }
  AnimationFrame frame;
  frame.canvas = CanvasToHandOut(width_, height_);
  if (frame.canvas.Empty()) {
    broken_ = true;
    return std::nullopt;
  }
  for (int y = 0; y < height_; ++y) {
    uint32_t* row = frame.canvas.Row(y);
    std::memcpy(row, canvas + static_cast<size_t>(y) * width_ * 4, static_cast<size_t>(width_) * 4);
    if (colors_) colors_->Convert(row, row, static_cast<size_t>(width_));
    // Over the background while the row is still in the cache.
    if (background_) ComposeOver(row, static_cast<size_t>(width_), *background_);
  }
  frame.delayMs = ShownDelay(int64_t{timestamp} - lastTimestamp_);
  lastTimestamp_ = timestamp;
  frame.endsLoop = !cut_ && !WebPAnimDecoderHasMoreFrames(decoder);
  return frame;
}

}  // namespace platform::codec
