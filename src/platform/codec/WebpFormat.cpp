#include "platform/codec/WebpFormat.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/codec/ColorConversion.h"
#include "platform/codec/PixelLimit.h"
#include "platform/codec/RowConversionQueue.h"
#include "platform/codec/WebpFrames.h"
#include "platform/codec/WebpLayout.h"

namespace platform::codec {

namespace {

// How much of the body libwebp is given at a time, the cancel flag read between. On
// 4000 x 3000 photos (0.65 and 2.4 MB) the sliced decode takes as long as one of the
// whole body (medians within 2%, at 16 KiB to 1 MiB alike), and a load given up stops
// within a tenth of such a photo's decode.
constexpr size_t kSliceBytes = size_t{64} << 10;

// A lossless bitstream goes in no more slices than this: each time libwebp's lossless
// decoder runs out of data it decodes again the rows since its last check-point (up to
// 8), which at 64 KiB slices made the decode of a 4000 x 3000 lossless photo 12 to 25%
// longer (11 and 18 MB); in 16 slices it takes as long as the whole body at once, and a
// load given up stops within a sixteenth of the decode.
constexpr size_t kLosslessSlices = 16;

// The slice for `bitstream` (as DecodeInto takes it), by its kind.
size_t SliceBytes(std::span<const uint8_t> bitstream) {
  WebPBitstreamFeatures f;
  const bool lossless =
      WebPGetFeatures(bitstream.data(), bitstream.size(), &f) == VP8_STATUS_OK && f.format == 2;
  return lossless ? std::max(kSliceBytes, bitstream.size() / kLosslessSlices + 1) : kSliceBytes;
}

// An animation's frame list, about this much a frame: held while the frame decodes.
constexpr uint64_t kDemuxBytesPerFrame = 128;

using IncrementalDecoder = std::unique_ptr<WebPIDecoder, decltype(&WebPIDelete)>;
using Demuxer = std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)>;

// Whether pixels of this bitstream may be less than opaque: a lossy one says so by its
// alpha chunk, a lossless one's flag is a hint only.
bool MayHaveAlpha(const WebPBitstreamFeatures& f) {
  return f.has_alpha || f.format != 1;
}

// Decodes `bitstream` (a whole still WebP, or an animation frame's chunks) of `width` x
// `height` into the words at `out`, `stride` words a row, `bytes` of them writable;
// premultiplied by libwebp, or as libwebp gives an opaque picture. False when the
// bitstream is broken or cut short, or when the load is given up on the way.
// With `colors`, each row's colours become the display's once libwebp has made it.
bool DecodeInto(std::span<const uint8_t> bitstream, uint32_t* out, size_t stride, size_t bytes,
                bool premultiplied, const DecodeOptions& options,
                const ColorConversion* colors = nullptr) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  config.options.use_threads = 1;
  config.output.colorspace = premultiplied ? MODE_bgrA : MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<uint8_t*>(out);
  config.output.u.RGBA.stride = static_cast<int>(stride * 4);
  config.output.u.RGBA.size = bytes;
  const IncrementalDecoder decoder(WebPIDecode(nullptr, 0, &config), &WebPIDelete);
  if (!decoder) return false;
  // The body so far, by reference: libwebp copies none of it.
  const size_t slice = SliceBytes(bitstream);
  // Rows are final once made: their colours are converted beside the decode.
  RowConversionQueue converting(colors);
  int converted = 0;
  auto convertMade = [&] {
    int made = 0, width = 0;
    if (colors == nullptr ||
        WebPIDecGetRGB(decoder.get(), &made, &width, nullptr, nullptr) == nullptr ||
        made <= converted)
      return;
    converting.Add(out + static_cast<size_t>(converted) * stride, stride, made - converted,
                   static_cast<size_t>(width));
    converted = made;
  };
  for (size_t given = 0; given < bitstream.size();) {
    if (options.Cancelled()) return false;
    given = std::min(bitstream.size(), given + slice);
    const VP8StatusCode status = WebPIUpdate(decoder.get(), bitstream.data(), given);
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) return false;
    convertMade();
    if (status == VP8_STATUS_OK) {
      converting.Finish();
      return true;
    }
  }
  return false;  // the body ends before the picture does
}

// The colours a WebP's ICCP chunk describes; none without one (its VP8X header says so).
ColorDescription EmbeddedColors(std::span<const uint8_t> body) {
  ColorDescription colors;
  constexpr uint8_t kIccFlag = 0x20;
  if (body.size() < 21 || std::memcmp(body.data() + 12, "VP8X", 4) != 0 ||
      (body[20] & kIccFlag) == 0)
    return colors;
  const WebPData data = {body.data(), body.size()};
  // Partial: a cut animation's chunks end before its RIFF header says (on a whole body
  // the same as WebPDemux).
  const Demuxer demuxer(WebPDemuxPartial(&data, nullptr), &WebPDemuxDelete);
  WebPChunkIterator chunk;
  if (demuxer && WebPDemuxGetChunk(demuxer.get(), "ICCP", 1, &chunk)) {
    colors.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return colors;
}

std::shared_ptr<const ColorConversion> ConversionFor(std::span<const uint8_t> body, bool alpha,
                                                     const DecodeOptions& options) {
  return ColorConversion::Find(EmbeddedColors(body), options.display,
                               alpha ? RowLayout::kPremultipliedWords : RowLayout::kOpaqueWords);
}

// The body's layout, for its first frame as its bitstream's features tell it.
WebpLayout FrameLayout(std::span<const uint8_t> body, const WebPBitstreamFeatures& f) {
  WebpLayout layout = ReadWebpLayout(body);
  layout.frameWidth = static_cast<uint64_t>(f.width);
  layout.frameHeight = static_cast<uint64_t>(f.height);
  layout.lossless = f.format == 2;
  layout.alpha = layout.alpha || f.has_alpha;
  return layout;
}

std::optional<Picture> DecodeStill(std::span<const uint8_t> body, const WebPBitstreamFeatures& f,
                                   const DecodeOptions& options) {
  const WebpLayout layout = FrameLayout(body, f);
  PictureBudget budget(options);
  if (!budget.Take(AddBytes(PixelBufferBytes(layout.frameWidth, layout.frameHeight),
                            LibwebpFrameBytes(layout))))
    return std::nullopt;
  Picture picture;
  picture.pixels = PixelBuffer::Allocate(f.width, f.height);
  PixelBuffer& pixels = picture.pixels;
  const bool alpha = MayHaveAlpha(f);
  const auto colors = ConversionFor(body, alpha, options);
  if (pixels.Empty() || !DecodeInto(body, pixels.Data(), pixels.Stride(), pixels.ByteSize(), alpha,
                                    options, colors.get()))
    return std::nullopt;
  if (alpha && options.background) ComposeOver(pixels, *options.background);
  return picture;
}

std::optional<Picture> DecodeAnimation(std::span<const uint8_t> body,
                                       const DecodeOptions& options) {
  const WebPData data = {body.data(), body.size()};
  // Partial, for a cut animation's whole chunks (see EmbeddedColors): its frames are
  // those that came.
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  const Demuxer demuxer(WebPDemuxPartial(&data, &state), &WebPDemuxDelete);
  if (!demuxer || state < WEBP_DEMUX_PARSED_HEADER) return std::nullopt;
  WebPDemuxer* demux = demuxer.get();
  const uint32_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
  const uint32_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  const uint32_t frames = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
  if (frames == 0 || !WithinPixelLimit(width, height, options)) return std::nullopt;

  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux, 1, &frame)) return std::nullopt;
  const std::unique_ptr<WebPIterator, decltype(&WebPDemuxReleaseIterator)> release(
      &frame, &WebPDemuxReleaseIterator);
  const std::span<const uint8_t> bitstream(frame.fragment.bytes, frame.fragment.size);
  WebPBitstreamFeatures f;
  // The frame's bitstream is of the frame's sides, and the frame lies on the canvas.
  if (WebPGetFeatures(bitstream.data(), bitstream.size(), &f) != VP8_STATUS_OK ||
      f.width != frame.width || f.height != frame.height || frame.x_offset < 0 ||
      frame.y_offset < 0 || static_cast<uint64_t>(frame.x_offset) + frame.width > width ||
      static_cast<uint64_t>(frame.y_offset) + frame.height > height)
    return std::nullopt;

  // The features' sides are the frame's (checked above).
  const WebpLayout layout = FrameLayout(body, f);
  PictureBudget budget(options);
  if (!budget.Take(AddBytes(AddBytes(PixelBufferBytes(width, height), LibwebpFrameBytes(layout)),
                            MulBytes(frames, kDemuxBytesPerFrame))))
    return std::nullopt;

  Picture picture;
  picture.frames = frames;
  picture.pixels = PixelBuffer::Allocate(static_cast<int>(width), static_cast<int>(height));
  PixelBuffer& canvas = picture.pixels;
  if (canvas.Empty()) return std::nullopt;
  // Around the first frame the canvas is clear, or, for a file that says it has no
  // alpha, of its background colour (0xAARRGGBB, straight).
  const bool clear = (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG) != 0;
  const uint32_t around = clear ? 0 : Premultiply(WebPDemuxGetI(demux, WEBP_FF_BACKGROUND_COLOR));
  std::fill_n(canvas.Data(), canvas.ByteSize() / 4, around);
  // The first frame over nothing, blended or not, is the frame itself: it is decoded
  // straight into its place on the canvas.
  const bool frameAlpha = MayHaveAlpha(f);
  uint32_t* place = canvas.Row(frame.y_offset) + frame.x_offset;
  const size_t placeBytes = canvas.ByteSize() - static_cast<size_t>(place - canvas.Data()) * 4;
  const auto colors = ConversionFor(body, frameAlpha, options);
  if (!DecodeInto(bitstream, place, canvas.Stride(), placeBytes, frameAlpha, options, colors.get()))
    return std::nullopt;
  if ((clear || around >> 24 != 0xFF || frameAlpha) && options.background)
    ComposeOver(canvas, *options.background);
  return picture;
}

}  // namespace

std::optional<Picture> WebpFormat::Decode(std::span<const uint8_t> body,
                                          const DecodeOptions& options) const {
  if (body.size() < 12 || options.maxPixelBytes <= 0 || options.Cancelled()) return std::nullopt;
  // A body shorter than its RIFF header says was cut, even where what is left decodes
  // (libwebp's decoder fed a slice at a time does not know the end): a still is no
  // picture, an animation is the frames whose chunks came whole.
  if (body.size() < WebpRiffBytes(body)) {
    if (!ReadWebpLayout(body).animated) return std::nullopt;
    body = body.first(WebpWholeChunkBytes(body));
  }
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(body.data(), body.size(), &f) != VP8_STATUS_OK ||
      !WithinPixelLimit(static_cast<uint64_t>(std::max(f.width, 0)),
                        static_cast<uint64_t>(std::max(f.height, 0)), options))
    return std::nullopt;
  return f.has_animation ? DecodeAnimation(body, options) : DecodeStill(body, f, options);
}

std::unique_ptr<FrameSource> WebpFormat::OpenFrames(std::string body,
                                                    const DecodeOptions& options) const {
  return WebpFrames::Open(std::move(body), options);
}

}  // namespace platform::codec
