#include "platform/codec/HeifFrames.h"

#include <libde265/de265.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/codec/ColrBox.h"
#include "platform/codec/PixelLimit.h"
#include "platform/codec/StraightRows.h"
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

// Of a picture's `from` pixels across (or down), the one nearest the centre of pixel `at`
// of `to`.
int Nearest(int at, int to, int from) {
  return static_cast<int>((int64_t{at} * 2 + 1) * from / (int64_t{to} * 2));
}

int64_t DurationMs(uint32_t ticks, uint32_t timescale) {
  if (timescale == 0) return 0;
  return static_cast<int64_t>(std::llround(static_cast<double>(ticks) * 1000.0 / timescale));
}

}  // namespace

std::unique_ptr<HeifFrames> HeifFrames::Open(std::string body, const DecodeOptions& options,
                                             int stillWidth, int stillHeight) {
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
  // The canvas: the still's sides, when given.
  const int canvasWidth = stillWidth > 0 && stillHeight > 0 ? stillWidth : track->width;
  const int canvasHeight = stillWidth > 0 && stillHeight > 0 ? stillHeight : track->height;
  const size_t count = track->samples.size();
  // Planes of 4:4:4 at 16 bits a sample, the most a picture of these sides can be, for
  // each track decoded.
  const uint64_t decoders = track->alpha ? 2 : 1;
  const uint64_t pictures = MulBytes(MulBytes(width * height, 6), kDecoderPictures * decoders);
  const uint64_t alphaSamples = track->alpha ? track->alpha->samples.size() : 0;
  // The tables, and the durations with the order they are found in.
  const uint64_t tables = AddBytes(MulBytes(count + alphaSamples, sizeof(HeifTrack::Sample)),
                                   MulBytes(count, sizeof(uint32_t) + sizeof(size_t)));
  const uint64_t canvases = MulBytes(
      PixelBufferBytes(static_cast<uint64_t>(canvasWidth), static_cast<uint64_t>(canvasHeight)), 3);
  const uint64_t needed = AddBytes(AddBytes(AddBytes(canvases, pictures), tables),
                                   MulBytes(static_cast<uint64_t>(canvasWidth), sizeof(int)));
  if (!WithinPixelLimit(width, height, options) ||
      !WithinPixelLimit(canvasWidth, canvasHeight, options) || needed > limit)
    return nullptr;
  frames->track_ = std::move(*track);
  const HeifTrack& t = frames->track_;
  // Each frame lasts as long as the sample shown in its place: with B-frames the samples
  // are decoded in another order than shown, and their durations go with the times they
  // are shown at.
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return t.samples[a].shownAt < t.samples[b].shownAt; });
  frames->durations_.reserve(count);
  for (const size_t i : order) frames->durations_.push_back(t.samples[i].duration);
  frames->threads_ = width * height >= kThreadedFromPixels ? std::min(ProcessorsAvailable(), 8) : 0;
  frames->background_ = options.background;
  frames->colours_ = ColorConversion::Find(DescribeColr(t.icc, t.primaries, t.transfer, false),
                                           options.display, RowLayout::kOpaqueWords);
  frames->width_ = canvasWidth;
  frames->height_ = canvasHeight;
  frames->columns_.resize(static_cast<size_t>(canvasWidth));
  for (int x = 0; x < canvasWidth; ++x)
    frames->columns_[static_cast<size_t>(x)] = Nearest(x, canvasWidth, t.width);
  // Pictures of other sides than the still's are no frame the load showed: they are
  // shown at its sides, the first too.
  frames->loadShowsFirst_ = canvasWidth == t.width && canvasHeight == t.height;
  frames->plays_ = t.plays;
  if (!frames->colour_.Start(t, bytes, frames->threads_)) return nullptr;
  // An alpha track that does not start breaks the frames at the first.
  if (t.alpha && !frames->alpha_.Start(*t.alpha, bytes, frames->threads_)) frames->broken_ = true;
  return frames;
}

HeifFrames::~HeifFrames() = default;

bool HeifFrames::Start() {
  shown_ = 0;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(body_.data()),
                                       body_.size());
  return colour_.Start(track_, bytes, threads_) &&
         (!track_.alpha || alpha_.Start(*track_.alpha, bytes, threads_));
}

bool HeifFrames::Words(const de265_image* image, const de265_image* alpha,
                       PixelBuffer& canvas) const {
  const int width = track_.width, height = track_.height;  // the coded pictures'
  if (de265_get_image_width(image, 0) != width || de265_get_image_height(image, 0) != height)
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
        de265_get_image_width(image, 1) < (width + shiftX) >> shiftX ||
        de265_get_image_height(image, 1) < (height + shiftY) >> shiftY)
      return false;
  }
  if (planes[0] == nullptr) return false;
  // The alpha picture's luma, of the picture's sides.
  int alphaStride = 0, alphaBits = 8;
  const uint8_t* alphaPlane = nullptr;
  if (alpha != nullptr) {
    alphaBits = de265_get_bits_per_pixel(alpha, 0);
    alphaPlane = de265_get_image_plane(alpha, 0, &alphaStride);
    if (alphaPlane == nullptr || alphaBits < 8 || alphaBits > 16 ||
        de265_get_image_width(alpha, 0) != width || de265_get_image_height(alpha, 0) != height)
      return false;
  }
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
    // The picture's row and columns nearest the canvas's pixel centres.
    const int from = Nearest(y, height_, height);
    const uint8_t* rowY = planes[0] + static_cast<ptrdiff_t>(from) * strides[0];
    const uint8_t* rowCb =
        planes[1] ? planes[1] + static_cast<ptrdiff_t>(from >> shiftY) * strides[1] : nullptr;
    const uint8_t* rowCr =
        planes[2] ? planes[2] + static_cast<ptrdiff_t>(from >> shiftY) * strides[2] : nullptr;
    uint32_t* out = canvas.Row(y);
    for (int x = 0; x < width_; ++x) {
      const int column = columns_[static_cast<size_t>(x)];
      double luminance = sample(rowY, column, luma);
      double cb = rowCb ? sample(rowCb, column >> shiftX, chromaBits) : 128;
      double cr = rowCr ? sample(rowCr, column >> shiftX, chromaBits) : 128;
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
    const size_t count = static_cast<size_t>(width_);
    if (alphaPlane != nullptr) {
      // Straight colours with their alpha, converted, then premultiplied.
      const uint8_t* rowA = alphaPlane + static_cast<ptrdiff_t>(from) * alphaStride;
      for (int x = 0; x < width_; ++x)
        out[x] = (out[x] & 0x00FFFFFFu) |
                 uint32_t{Clamp8(sample(rowA, columns_[static_cast<size_t>(x)], alphaBits))} << 24;
      if (colours_) {
        ConvertStraightWords(*colours_, out, count);
      } else {
        for (size_t x = 0; x < count; ++x) out[x] = Premultiply(out[x]);
      }
      if (background_) ComposeOver(out, count, *background_);
    } else if (colours_) {
      colours_->Convert(out, out, count);
    }
  }
  return true;
}

void HeifFrames::Rewind() {
  if (!Start()) broken_ = true;
}

std::optional<AnimationFrame> HeifFrames::Next() {
  if (broken_ || shown_ >= track_.samples.size()) return std::nullopt;
  // A picture missing from either track ends the frames. The alpha of a picture is the
  // one coded in the sample of the same place: when one before it is missing, the next
  // that comes is another's.
  const de265_image* image = colour_.Next();
  const de265_image* alpha = image && track_.alpha ? alpha_.Next() : nullptr;
  if (image &&
      (!track_.alpha || (alpha && de265_get_image_PTS(alpha) == de265_get_image_PTS(image)))) {
    AnimationFrame frame;
    frame.canvas = CanvasToHandOut(width_, height_);
    if (!frame.canvas.Empty() && Words(image, alpha, frame.canvas)) {
      frame.delayMs = ShownDelay(DurationMs(durations_[shown_], track_.timescale));
      frame.endsLoop = ++shown_ == track_.samples.size();
      return frame;
    }
  }
  broken_ = true;
  return std::nullopt;
}

}  // namespace platform::codec
