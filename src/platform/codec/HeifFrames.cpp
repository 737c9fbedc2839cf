#include "platform/codec/HeifFrames.h"

#include <libde265/de265.h>

#include <algorithm>
#include <cmath>

#include "platform/codec/ColrBox.h"
#include "platform/codec/PixelLimit.h"
#include "platform/codec/WorkerThreads.h"

namespace platform::codec {

namespace {

// Pictures libde265 may hold: the most HEVC keeps for reference and reordering.
constexpr uint64_t kDecoderPictures = 16;
// Below this many pixels a frame decodes on one thread in about the time threads take.
constexpr uint64_t kThreadedFromPixels = uint64_t{1} << 20;

// The YCbCr to RGB weights of a matrix's code point (H.273): red's and blue's; 0 and 0
// for the identity (the samples are G, B, R).
struct Weights {
  double kr, kb;
};
Weights WeightsOf(uint32_t matrix) {
  switch (matrix) {
    case 0:
      return {0, 0};
    case 1:
      return {0.2126, 0.0722};
    case 9:
    case 10:
      return {0.2627, 0.0593};
    default:
      return {0.299, 0.114};  // BT.601, also what a picture that says nothing takes
  }
}

uint8_t Clamp8(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l));
}

int64_t DurationMs(uint32_t ticks, uint32_t timescale) {
  if (timescale == 0) return 0;
  return static_cast<int64_t>(std::llround(static_cast<double>(ticks) * 1000.0 / timescale));
}

}  // namespace

std::unique_ptr<HeifFrames> HeifFrames::Open(std::string body, const DecodeOptions& options) {
  if (body.empty() || options.maxPixelBytes <= 0) return nullptr;
  std::unique_ptr<HeifFrames> frames(new HeifFrames());
  frames->body_ = std::move(body);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(frames->body_.data()),
                                       frames->body_.size());
  const uint64_t limit = static_cast<uint64_t>(options.maxPixelBytes);
  std::optional<HeifTrack> track = ReadHeifTrack(bytes, limit / sizeof(HeifTrack::Sample));
  if (!track || track->samples.size() < 2 || track->hvcC.size() < 23) return nullptr;
  const uint64_t width = static_cast<uint64_t>(track->width);
  const uint64_t height = static_cast<uint64_t>(track->height);
  // Planes of 4:4:4 at 16 bits a sample, the most a picture of these sides can be.
  const uint64_t pictures = MulBytes(MulBytes(width * height, 6), kDecoderPictures);
  const uint64_t needed = AddBytes(AddBytes(MulBytes(PixelBufferBytes(width, height), 3), pictures),
                                   MulBytes(track->samples.size(), sizeof(HeifTrack::Sample)));
  if (!WithinPixelLimit(width, height, options) || needed > limit) return nullptr;
  frames->track_ = std::move(*track);
  frames->lengthBytes_ = (frames->track_.hvcC[21] & 3) + 1;
  frames->threads_ = width * height >= kThreadedFromPixels ? std::min(ProcessorsAvailable(), 8) : 0;
  const HeifTrack& t = frames->track_;
  frames->colours_ = ColorConversion::Find(DescribeColr(t.icc, t.primaries, t.transfer, false),
                                           options.display, RowLayout::kOpaqueWords);
  frames->width_ = t.width;
  frames->height_ = t.height;
  frames->plays_ = t.plays;
  if (!frames->Start()) return nullptr;
  return frames;
}

HeifFrames::~HeifFrames() {
  if (decoder_ != nullptr) de265_free_decoder(decoder_);
}

bool HeifFrames::Start() {
  if (decoder_ != nullptr) de265_free_decoder(decoder_);
  decoder_ = de265_new_decoder();
  if (decoder_ == nullptr) return false;
  if (threads_ > 0) de265_start_worker_threads(decoder_, threads_);
  pushed_ = shown_ = 0;
  cut_ = false;
  // The configuration's arrays of parameter sets, each NAL unit after its 16-bit length.
  const std::span<const uint8_t> c = track_.hvcC;
  size_t at = 23;
  for (int array = 0, arrays = c[22]; array < arrays; ++array) {
    if (at + 3 > c.size()) return false;
    const int count = c[at + 1] << 8 | c[at + 2];
    at += 3;
    for (int n = 0; n < count; ++n) {
      if (at + 2 > c.size()) return false;
      const size_t length = size_t{c[at]} << 8 | c[at + 1];
      at += 2;
      if (length > c.size() - at) return false;
      if (!de265_isOK(
              de265_push_NAL(decoder_, c.data() + at, static_cast<int>(length), 0, nullptr)))
        return false;
      at += length;
    }
  }
  return true;
}

bool HeifFrames::PushSample() {
  const HeifTrack::Sample& sample = track_.samples[pushed_++];
  const uint8_t* data = reinterpret_cast<const uint8_t*>(body_.data()) + sample.offset;
  size_t at = 0;
  while (at < sample.size) {
    if (sample.size - at < static_cast<size_t>(lengthBytes_)) return false;
    size_t length = 0;
    for (int i = 0; i < lengthBytes_; ++i) length = length << 8 | data[at + i];
    at += static_cast<size_t>(lengthBytes_);
    if (length > sample.size - at || length > INT32_MAX) return false;
    if (!de265_isOK(de265_push_NAL(decoder_, data + at, static_cast<int>(length),
                                   static_cast<de265_PTS>(pushed_), nullptr)))
      return false;
    at += length;
  }
  // No end of frame is told: libde265 then lets the pictures before out as soon as the
  // stream's reordering allows, not at once in decoding order.
  // After the last sample, whatever the decoder holds back is let out.
  if (pushed_ == track_.samples.size()) de265_flush_data(decoder_);
  return true;
}

bool HeifFrames::Words(const de265_image* image, PixelBuffer& canvas) const {
  if (de265_get_image_width(image, 0) != width_ || de265_get_image_height(image, 0) != height_)
    return false;
  const de265_chroma chroma = de265_get_chroma_format(image);
  const int luma = de265_get_bits_per_pixel(image, 0);
  const int chromaBits = chroma == de265_chroma_mono ? luma : de265_get_bits_per_pixel(image, 1);
  if (luma < 8 || luma > 16 || chromaBits < 8 || chromaBits > 16) return false;
  // Chroma's pixels cover two luma pixels across for 4:2:0 and 4:2:2, two down for 4:2:0.
  const int shiftX = chroma == de265_chroma_420 || chroma == de265_chroma_422 ? 1 : 0;
  const int shiftY = chroma == de265_chroma_420 ? 1 : 0;
  int strides[3] = {0, 0, 0};
  const uint8_t* planes[3] = {de265_get_image_plane(image, 0, &strides[0]), nullptr, nullptr};
  if (chroma != de265_chroma_mono) {
    planes[1] = de265_get_image_plane(image, 1, &strides[1]);
    planes[2] = de265_get_image_plane(image, 2, &strides[2]);
    if (planes[1] == nullptr || planes[2] == nullptr ||
        de265_get_image_width(image, 1) < (width_ + shiftX) >> shiftX ||
        de265_get_image_height(image, 1) < (height_ + shiftY) >> shiftY)
      return false;
  }
  if (planes[0] == nullptr) return false;
  // A sample of `bits` at column x of a plane's row, as 8 bits.
  auto sample = [](const uint8_t* row, int x, int bits) -> double {
    if (bits == 8) return row[x];
    const uint16_t v = reinterpret_cast<const uint16_t*>(row)[x];
    return v / static_cast<double>(1 << (bits - 8));
  };
  const Weights w = WeightsOf(track_.hasNclx ? track_.matrix : 6);
  const bool full = track_.hasNclx ? track_.fullRange : true;
  const double kg = 1 - w.kr - w.kb;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* rowY = planes[0] + static_cast<ptrdiff_t>(y) * strides[0];
    const uint8_t* rowCb =
        planes[1] ? planes[1] + static_cast<ptrdiff_t>(y >> shiftY) * strides[1] : nullptr;
    const uint8_t* rowCr =
        planes[2] ? planes[2] + static_cast<ptrdiff_t>(y >> shiftY) * strides[2] : nullptr;
    uint32_t* out = canvas.Row(y);
    for (int x = 0; x < width_; ++x) {
      double luminance = sample(rowY, x, luma);
      double cb = rowCb ? sample(rowCb, x >> shiftX, chromaBits) : 128;
      double cr = rowCr ? sample(rowCr, x >> shiftX, chromaBits) : 128;
      double r, g, b;
      if (w.kr == 0) {
        // The identity: G, B and R as coded, each over luma's range.
        g = luminance, b = cb, r = cr;
        if (!full) {
          g = (g - 16) * 255.0 / 219.0, b = (b - 16) * 255.0 / 219.0;
          r = (r - 16) * 255.0 / 219.0;
        }
      } else {
        cb -= 128, cr -= 128;
        if (!full) {
          luminance = (luminance - 16) * 255.0 / 219.0;
          cb *= 255.0 / 224.0;
          cr *= 255.0 / 224.0;
        }
        r = luminance + 2 * (1 - w.kr) * cr;
        b = luminance + 2 * (1 - w.kb) * cb;
        g = (luminance - w.kr * r - w.kb * b) / kg;
      }
      out[x] = 0xFF000000u | uint32_t{Clamp8(r)} << 16 | uint32_t{Clamp8(g)} << 8 | Clamp8(b);
    }
    if (colours_) colours_->Convert(out, out, static_cast<size_t>(width_));
  }
  return true;
}

void HeifFrames::Rewind() {
  if (!Start()) broken_ = true;
}

std::optional<AnimationFrame> HeifFrames::Next() {
  if (broken_ || shown_ >= track_.samples.size()) return std::nullopt;
  for (;;) {
    if (const de265_image* image = de265_get_next_picture(decoder_)) {
      AnimationFrame frame;
      frame.canvas = CanvasToHandOut(width_, height_);
      if (frame.canvas.Empty() || !Words(image, frame.canvas)) break;
      frame.delayMs = ShownDelay(DurationMs(track_.samples[shown_].duration, track_.timescale));
      frame.endsLoop = ++shown_ == track_.samples.size();
      return frame;
    }
    int more = 0;
    const de265_error error = de265_decode(decoder_, &more);
    const bool waiting = error == DE265_ERROR_WAITING_FOR_INPUT_DATA;
    if (!waiting && !de265_isOK(error)) break;
    if (!waiting && more != 0) continue;
    // All it has is decoded: the next sample. After the last, or once a sample did not
    // hold together and what came before was let out, a picture is missing.
    if (cut_ || pushed_ == track_.samples.size()) break;
    if (!PushSample()) {
      cut_ = true;
      de265_flush_data(decoder_);
    }
  }
  broken_ = true;
  return std::nullopt;
}

}  // namespace platform::codec
