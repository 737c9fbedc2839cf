#include "platform/codec/AvifImageWords.h"

#include <algorithm>
#include <bit>
#include <new>
#include <thread>

#include "platform/codec/ColrBox.h"
#include "platform/codec/DeepRows.h"
#include "platform/codec/DeepYuvRows.h"
#include "platform/codec/PixelLimit.h"
#include "platform/codec/RgbaRows.h"
#include "platform/codec/StraightRows.h"
#include "platform/codec/WorkerThreads.h"

namespace platform::codec::avif {

namespace {

struct ImageDestroy {
  void operator()(avifImage* i) const { avifImageDestroy(i); }
};

// The pictures of the coded planes a decode holds at once: dav1d's (libavif asks it for
// one frame in flight, whatever its threads) and libavif's whole image, into which a
// grid's cells are copied as they are decoded.
constexpr uint64_t kPlaneCopies = 2;
// Rows of words finished at a time, on any one thread.
constexpr int kBandRows = 32;
// A deeper picture's 16-bit samples are made a strip of rows at a time on each thread,
// with the rows above and below that libavif's chroma upsampling reads (one chroma row
// each way): made with them, a strip's samples are those of the whole picture.
constexpr uint32_t kStripRows = 64, kStripMargin = 2;

int ThreadsFor(int asked) {
  if (asked > 0) return asked;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

avifCodecChoice Dav1dWhereAvailable() {
  return avifCodecName(AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_FLAG_CAN_DECODE) != nullptr
             ? AVIF_CODEC_CHOICE_DAV1D
             : AVIF_CODEC_CHOICE_AUTO;
}

// The EXIF orientation of the file's rotation and mirroring: irot turns anticlockwise
// in quarter turns, and imir mirrors what the turn made.
int OrientationOf(const avifImage& image) {
  const int angle = (image.transformFlags & AVIF_TRANSFORM_IROT) != 0 ? image.irot.angle & 3 : 0;
  constexpr int kTurned[4] = {1, 8, 3, 6};
  if ((image.transformFlags & AVIF_TRANSFORM_IMIR) == 0) return kTurned[angle];
  // Mode 0 exchanges top and bottom, mode 1 left and right.
  constexpr int kTurnedThenMirrored[2][4] = {{4, 5, 2, 7}, {2, 7, 4, 5}};
  return kTurnedThenMirrored[image.imir.mode & 1][angle];
}

// The part of the coded image the clean aperture keeps; all of it when the file has no
// crop, or one that does not fit the image.
avifCropRect CropOf(const avifImage& image) {
  const avifCropRect whole = {0, 0, image.width, image.height};
  if ((image.transformFlags & AVIF_TRANSFORM_CLAP) == 0) return whole;
  avifCropRect crop{};
  avifDiagnostics diagnostics{};
  if (!avifCropRectConvertCleanApertureBox(&crop, &image.clap, image.width, image.height,
                                           image.yuvFormat, &diagnostics) ||
      crop.width == 0 || crop.height == 0)
    return whole;
  return crop;
}

// The 16-bit samples of one strip with its margins (an odd row more where a strip
// begins at one).
uint64_t StripBytes(const avifCropRect& crop, bool alpha) {
  return MulBytes(uint64_t{crop.width} * (alpha ? 4 : 3) * 2, kStripRows + 2 * kStripMargin + 1);
}

// The most a decode takes at any one time, from the header: the coded planes (4:4:4
// assumed, since a payload may differ from the header's subsampling, at the header's
// depth, with the alpha plane) as dav1d and libavif hold them, together with our words
// they are converted into (and for a deeper picture whose colours are converted,
// `deep`, a strip of 16-bit samples on each thread); then, once the decoder is gone,
// the words and a turned copy.
uint64_t MemoryNeeded(const FrameShape& s, bool deep) {
  const bool alpha = s.alpha, turned = s.orientation != 1;
  const avifCropRect& crop = s.crop;
  const uint64_t coded = uint64_t{s.codedWidth} * s.codedHeight;
  const uint64_t sample = s.depth > 8 ? 2 : 1;
  const uint64_t planes = MulBytes(coded, (3 + (alpha ? 1 : 0)) * sample);
  const uint64_t words = PixelBufferBytes(crop.width, crop.height);
  const uint64_t strips =
      deep ? MulBytes(StripBytes(crop, alpha), static_cast<uint64_t>(ProcessorsAvailable())) : 0;
  return std::max(AddBytes(AddBytes(MulBytes(planes, kPlaneCopies), words), strips),
                  turned ? MulBytes(words, 2) : 0);
}

// The words of the picture's `crop` from libavif's 16-bit samples, converted by `deep`
// (DeepRows.h): strip by strip on every processor. False when libavif fails.
bool DeepWords(const avifImage& image, const avifCropRect& crop, bool alpha,
               const ColorConversion& deep, PixelBuffer& pixels,
               std::optional<uint32_t> background) {
  const size_t rowSamples = size_t{crop.width} * (alpha ? 4 : 3);
  return RunInBands(pixels.Height(), kBandRows, [&](int first, int end) {
    // Out of memory on a worker thread fails the decode, not the process.
    std::unique_ptr<uint16_t[]> samples;
    try {
      samples = std::make_unique_for_overwrite<uint16_t[]>(StripBytes(crop, alpha) / 2);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (uint32_t y = static_cast<uint32_t>(first); y < static_cast<uint32_t>(end);
         y += kStripRows) {
      const uint32_t last = std::min(static_cast<uint32_t>(end), y + kStripRows);
      // Even, as the chroma rows of subsampled pictures are.
      const uint32_t top = (y > kStripMargin ? y - kStripMargin : 0) & ~1u;
      const uint32_t bottom = std::min(crop.height, last + kStripMargin);
      const avifCropRect rect = {crop.x, crop.y + top, crop.width, bottom - top};
      std::unique_ptr<avifImage, ImageDestroy> strip(avifImageCreateEmpty());
      if (!strip || avifImageSetViewRect(strip.get(), &image, &rect) != AVIF_RESULT_OK)
        return false;
      avifRGBImage rgb;
      avifRGBImageSetDefaults(&rgb, strip.get());
      rgb.depth = 16;
      rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
      // Straight colours, whatever the file stores: they are converted before alpha is
      // applied.
      rgb.alphaPremultiplied = AVIF_FALSE;
      rgb.pixels = reinterpret_cast<uint8_t*>(samples.get());
      rgb.rowBytes = static_cast<uint32_t>(rowSamples * 2);
      if (avifImageYUVToRGB(strip.get(), &rgb) != AVIF_RESULT_OK) return false;
      for (uint32_t row = y; row < last; ++row)
        ConvertDeepRow(deep, samples.get() + rowSamples * (row - top),
                       pixels.Row(static_cast<int>(row)), crop.width, alpha, background);
    }
    return true;
  });
}

// A deeper picture's planes (`view`, the crop of them) as our own rows of 16-bit
// samples, the same as libavif's; none for what they do not draw.
std::optional<DeepYuvRows> OwnRowsOf(const avifImage& view) {
  DeepYuvRows::Planes planes;
  switch (view.yuvFormat) {
    case AVIF_PIXEL_FORMAT_YUV444:
      planes.chroma = DeepYuvRows::Chroma::k444;
      break;
    case AVIF_PIXEL_FORMAT_YUV422:
      planes.chroma = DeepYuvRows::Chroma::k422;
      break;
    case AVIF_PIXEL_FORMAT_YUV420:
      planes.chroma = DeepYuvRows::Chroma::k420;
      break;
    case AVIF_PIXEL_FORMAT_YUV400:
      planes.chroma = DeepYuvRows::Chroma::kMonochrome;
      break;
    default:
      return std::nullopt;
  }
  if (view.depth <= 8 || view.matrixCoefficients > 255) return std::nullopt;
  const auto plane = [&](int c) { return reinterpret_cast<const uint16_t*>(view.yuvPlanes[c]); };
  planes.y = plane(AVIF_CHAN_Y), planes.u = plane(AVIF_CHAN_U), planes.v = plane(AVIF_CHAN_V);
  planes.yStride = view.yuvRowBytes[AVIF_CHAN_Y] / 2;
  planes.uStride = view.yuvRowBytes[AVIF_CHAN_U] / 2;
  planes.vStride = view.yuvRowBytes[AVIF_CHAN_V] / 2;
  planes.width = view.width, planes.height = view.height;
  planes.depth = static_cast<int>(view.depth);
  return DeepYuvRows::Make(planes, static_cast<uint8_t>(view.matrixCoefficients),
                           view.yuvRange == AVIF_RANGE_FULL);
}

// The words of an opaque deeper picture from our own rows, converted by `deep` a run at a
// time while the run's samples are in the cache, on every processor: no 16-bit copy of
// the picture and no strips with margins, since any row is made on its own.
bool OwnDeepWords(const DeepYuvRows& rows, const ColorConversion& deep, PixelBuffer& pixels) {
  const size_t width = static_cast<size_t>(pixels.Width());
  return RunInBands(pixels.Height(), kBandRows, [&](int first, int end) {
    constexpr size_t kRun = 256;
    uint16_t r[kRun], g[kRun], b[kRun];
    for (int y = first; y < end; ++y) {
      uint32_t* out = pixels.Row(y);
      for (size_t x = 0; x < width; x += kRun) {
        const size_t n = std::min(kRun, width - x);
        rows.Row(static_cast<uint32_t>(y), static_cast<uint32_t>(x), n, r, g, b);
        deep.ConvertPlanes(r, g, b, out + x, n);
      }
    }
    return true;
  });
}

ColorDescription ColoursOf(const avifImage& image) {
  return DescribeColr({image.icc.data, image.icc.size}, image.colorPrimaries,
                      image.transferCharacteristics, image.yuvFormat == AVIF_PIXEL_FORMAT_YUV400);
}

// The conversion of a deeper picture's 16-bit samples; null for 8 bits, or with nothing
// to convert.
std::shared_ptr<const ColorConversion> DeepConversion(const avifImage& image, bool alpha,
                                                      const DecodeOptions& options) {
  if (image.depth <= 8) return nullptr;
  return ColorConversion::Find(ColoursOf(image), options.display,
                               alpha ? RowLayout::kRgba16Native : RowLayout::kRgb16Native);
}

}  // namespace

DecoderPtr ParsedDecoder(std::span<const uint8_t> body, int threads, const DecodeOptions& options) {
  DecoderPtr decoder(avifDecoderCreate());
  if (!decoder) return nullptr;
  avifDecoder* d = decoder.get();
  d->maxThreads = ThreadsFor(threads);
  d->codecChoice = Dav1dWhereAvailable();
  d->ignoreExif = AVIF_TRUE;
  d->ignoreXMP = AVIF_TRUE;
  // Files libheif shows are shown: no pixi box, a crop that does not fit (shown
  // whole), an alpha plane without its own sides.
  d->strictFlags = AVIF_STRICT_DISABLED;
  // Sides and sizes the limit could never allow are refused while the boxes are read.
  const uint64_t maxPixels = static_cast<uint64_t>(options.maxPixelBytes) / 4;
  d->imageSizeLimit =
      static_cast<uint32_t>(std::clamp<uint64_t>(maxPixels, 1, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
  d->imageDimensionLimit =
      static_cast<uint32_t>(std::clamp<uint64_t>(maxPixels, 1, AVIF_DEFAULT_IMAGE_DIMENSION_LIMIT));
  if (avifDecoderSetIOMemory(d, body.data(), body.size()) != AVIF_RESULT_OK ||
      avifDecoderParse(d) != AVIF_RESULT_OK || d->image == nullptr)
    return nullptr;
  return decoder;
}

std::optional<FrameShape> ShapeOf(const avifDecoder& decoder, const DecodeOptions& options,
                                  uint64_t extraBytes) {
  const avifImage& header = *decoder.image;
  FrameShape shape;
  shape.codedWidth = header.width;
  shape.codedHeight = header.height;
  shape.depth = header.depth;
  shape.alpha = decoder.alphaPresent != AVIF_FALSE;
  shape.crop = CropOf(header);
  shape.orientation = OrientationOf(header);
  shape.deepCounted = DeepConversion(header, shape.alpha, options) != nullptr;
  if (!WithinPixelLimit(shape.crop.width, shape.crop.height, options) ||
      !PictureBudget(options).Fits(AddBytes(MemoryNeeded(shape, shape.deepCounted), extraBytes)))
    return std::nullopt;
  return shape;
}

bool OfShape(const avifImage& image, const FrameShape& shape) {
  return image.width == shape.codedWidth && image.height == shape.codedHeight &&
         image.depth <= shape.depth && (!shape.alpha || image.alphaPlane != nullptr);
}

bool FrameWords(const avifImage& image, const FrameShape& shape, const DecodeOptions& options,
                PixelBuffer& pixels, const std::function<void()>& planesDone) {
  const bool alpha = shape.alpha;
  const avifCropRect& crop = shape.crop;
  std::unique_ptr<avifImage, ImageDestroy> view(avifImageCreateEmpty());
  if (!view || avifImageSetViewRect(view.get(), &image, &crop) != AVIF_RESULT_OK) return false;
  // A deeper picture with colours to convert is converted from libavif's 16-bit
  // samples (DeepRows.h), where the budget allows them.
  std::shared_ptr<const ColorConversion> deep = DeepConversion(image, alpha, options);
  if (deep && !shape.deepCounted && !PictureBudget(options).Fits(MemoryNeeded(shape, true)))
    deep = nullptr;
  if (deep) {
    const std::optional<DeepYuvRows> own = alpha ? std::nullopt : OwnRowsOf(*view);
    if (!(own ? OwnDeepWords(*own, *deep, pixels)
              : DeepWords(image, crop, alpha, *deep, pixels, options.background)))
      return false;
    view.reset();
    planesDone();
    return true;
  }
  // Converted straight into the words. Opaque: 0xAARRGGBB is B, G, R, A in memory on a
  // little-endian machine. With alpha: R, G, B and straight or premultiplied A as the
  // file has it, turned into words in place, premultiplied as every unit rounds it and
  // with colour held to alpha.
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, view.get());
  rgb.depth = 8;
  rgb.format = alpha                                        ? AVIF_RGB_FORMAT_RGBA
               : std::endian::native == std::endian::little ? AVIF_RGB_FORMAT_BGRA
                                                            : AVIF_RGB_FORMAT_ARGB;
  const bool premultiplied = alpha && image.alphaPremultiplied;
  rgb.alphaPremultiplied = premultiplied ? AVIF_TRUE : AVIF_FALSE;
  rgb.pixels = reinterpret_cast<uint8_t*>(pixels.Data());
  rgb.rowBytes = static_cast<uint32_t>(pixels.Stride() * 4);
  if (avifImageYUVToRGB(view.get(), &rgb) != AVIF_RESULT_OK) return false;
  // The colours as the colr boxes (or the AV1 stream) say, to the display's; for more
  // than 8 bits a sample without the room for their 16-bit samples, once libavif has
  // reduced them.
  const ColorDescription colours = ColoursOf(image);
  // The planes go before the words are finished and a turned copy is made.
  view.reset();
  planesDone();
  // Alpha is applied after the conversion (StraightRows.h).
  const std::shared_ptr<const ColorConversion> conversion =
      ColorConversion::Find(colours, options.display, RowLayout::kOpaqueWords);
  if (alpha || conversion) {
    const int width = pixels.Width();
    const size_t count = static_cast<size_t>(width);
    RunInBands(pixels.Height(), kBandRows, [&](int first, int end) {
      for (int y = first; y < end; ++y) {
        uint32_t* row = pixels.Row(y);
        if (!alpha) {
          conversion->Convert(row, row, count);
          continue;
        }
        if (conversion) {
          RgbaBytesToStraightWords(row, count, premultiplied);
          ConvertStraightWords(*conversion, row, count);
        } else {
          StoreRgbaRow(reinterpret_cast<const uint8_t*>(row), row, width, premultiplied);
        }
        if (options.background) ComposeOver(row, count, *options.background);
      }
      return true;
    });
  }
  return true;
}

}  // namespace platform::codec::avif
