#include "platform/codec/HeifFormat.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/codec/ColrBox.h"
#include "platform/codec/DeepRows.h"
#include "platform/codec/HeifFrames.h"
#include "platform/codec/HeifHevcDecoder.h"
#include "platform/codec/HeifSequence.h"
#include "platform/codec/PixelLimit.h"
#include "platform/codec/RgbaRows.h"
#include "platform/codec/StraightRows.h"
#include "platform/codec/WorkerThreads.h"

namespace platform::codec {

namespace {

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
  void operator()(const heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
  void operator()(const heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// libheif's own cap on each side, which it checks while it reads the boxes.
constexpr int64_t kLibraryMaxSide = 32768;
// Rows of words packed at a time, on any one thread.
constexpr int kBandRows = 32;

// libheif wants heif_init once before use; never undone, since decodes may run on
// any thread until the process ends. HEVC goes to our decoder from then on.
void InitialiseOnce() {
  static const bool initialised = [] {
    heif_init(nullptr);
    UseThreadedHevcDecoder();
    return true;
  }();
  (void)initialised;
}

bool Ok(const heif_error& e) {
  return e.code == heif_error_Ok;
}

// The most a decode of this image takes at any one time, from what its handle tells:
// the coded planes (4:4:4 assumed: the handle does not say), of 8 or 16 bits a sample,
// with the alpha plane; then the steps, each holding what the one before made:
// - the decoder's picture and libheif's copy of it (a grid's tiles go into a whole
//   image of the same size), or a turned copy of the planes, beside the coded data that
//   libheif and the decoder each hold a copy of (at most the body, twice);
// - the planes and the RGB(A) they are converted to (separate planes of 8 bits, or for
//   more than 8 bits interleaved samples of 16 bits and then of 8);
// - the RGB(A) and our words.
// A deeper image whose colours are converted stops at the 16-bit samples, which are
// made into words: less than the 8-bit steps count.
uint64_t MemoryNeeded(const heif_image_handle* handle, int width, int height, bool alpha,
                      uint64_t bodyBytes) {
  int codedWidth = heif_image_handle_get_ispe_width(handle);
  int codedHeight = heif_image_handle_get_ispe_height(handle);
  if (codedWidth <= 0 || codedHeight <= 0) codedWidth = width, codedHeight = height;
  const uint64_t coded = uint64_t(codedWidth) * uint64_t(codedHeight);
  const uint64_t shown = uint64_t(width) * uint64_t(height);
  const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8 ||
                    heif_image_handle_get_chroma_bits_per_pixel(handle) > 8;
  const uint64_t sample = deep ? 2 : 1;
  const uint64_t planes = MulBytes(coded, (3 + (alpha ? 1 : 0)) * sample);
  const uint64_t rgb = MulBytes(shown, alpha ? 4 : 3);
  const uint64_t deepRgb = deep ? MulBytes(shown, (alpha ? 4 : 3) * 2) : 0;
  const uint64_t words = PixelBufferBytes(width, height);
  return std::max({AddBytes(MulBytes(planes, 2), MulBytes(bodyBytes, 2)),
                   AddBytes(AddBytes(planes, deepRgb), rgb), AddBytes(rgb, words)});
}

bool EightBit(const heif_image_handle* handle) {
  const int luma = heif_image_handle_get_luma_bits_per_pixel(handle);
  const int chroma = heif_image_handle_get_chroma_bits_per_pixel(handle);
  return luma > 0 && luma <= 8 && chroma <= 8;
}

// The colours as the handle's colr boxes say. A profile cut short or unreadable reads
// as none.
ColorDescription ColoursOf(const heif_image_handle* handle) {
  std::vector<uint8_t> icc(heif_image_handle_get_raw_color_profile_size(handle));
  if (!icc.empty() && !Ok(heif_image_handle_get_raw_color_profile(handle, icc.data()))) icc.clear();
  uint32_t primaries = 0, transfer = 0;
  heif_color_profile_nclx* nclx = nullptr;
  if (Ok(heif_image_handle_get_nclx_color_profile(handle, &nclx)) && nclx != nullptr) {
    primaries = static_cast<uint32_t>(nclx->color_primaries);
    transfer = static_cast<uint32_t>(nclx->transfer_characteristics);
  }
  heif_nclx_color_profile_free(nclx);
  // A monochrome picture's chroma has no samples.
  const bool grey = heif_image_handle_get_chroma_bits_per_pixel(handle) <= 0;
  return DescribeColr(icc, primaries, transfer, grey);
}

// The conversion of the colours a decode of `handle` makes to the display's, before
// alpha is applied (StraightRows.h); null when none is needed.
std::shared_ptr<const ColorConversion> ConversionFor(const heif_image_handle* handle,
                                                     const DecodeOptions& options) {
  return ColorConversion::Find(ColoursOf(handle), options.display, RowLayout::kOpaqueWords);
}

bool PremultipliedAlpha(const heif_image* image) {
  // heif_image_is_premultiplied_alpha takes a non-const image but only reads it.
  return heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image)) != 0;
}

// The image as libheif converts it to planes of R, G, B (and A); null when it fails.
std::unique_ptr<const heif_image, ImageRelease> RgbPlanes(const heif_image_handle* handle,
                                                          const heif_decoding_options& decoding) {
  heif_image* image = nullptr;
  if (!Ok(heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_444, &decoding)))
    return nullptr;
  return std::unique_ptr<const heif_image, ImageRelease>(image);
}

// An 8-bit image as libheif converts it, to planes of R, G, B (and A): the words are
// packed from them in bands on every processor, each band converted to the display's
// colours and put over the background.
std::optional<Picture> DecodePlanes(const heif_image_handle* handle,
                                    const heif_decoding_options& decoding, bool alpha,
                                    const DecodeOptions& options) {
  const std::unique_ptr<const heif_image, ImageRelease> image = RgbPlanes(handle, decoding);
  if (!image) return std::nullopt;
  const int width = heif_image_get_width(image.get(), heif_channel_R);
  const int height = heif_image_get_height(image.get(), heif_channel_R);
  if (width <= 0 || height <= 0 || !WithinPixelLimit(width, height, options) || options.Cancelled())
    return std::nullopt;
  struct Plane {
    const uint8_t* data = nullptr;
    size_t stride = 0;
  };
  const auto plane = [&](heif_channel channel, Plane& out) {
    int stride = 0;
    out.data = heif_image_get_plane_readonly(image.get(), channel, &stride);
    out.stride = static_cast<size_t>(std::max(stride, 0));
    return out.data != nullptr && stride >= width &&
           heif_image_get_width(image.get(), channel) == width &&
           heif_image_get_height(image.get(), channel) == height &&
           heif_image_get_bits_per_pixel_range(image.get(), channel) == 8;
  };
  Plane r, g, b, a;
  if (!plane(heif_channel_R, r) || !plane(heif_channel_G, g) || !plane(heif_channel_B, b) ||
      (alpha && !plane(heif_channel_Alpha, a)))
    return std::nullopt;
  const bool premultiplied = alpha && PremultipliedAlpha(image.get());
  const std::shared_ptr<const ColorConversion> conversion = ConversionFor(handle, options);
  Picture picture;
  picture.pixels = PixelBuffer::Allocate(width, height);
  if (picture.pixels.Empty()) return std::nullopt;
  const bool packed = RunInBands(height, kBandRows, [&](int first, int end) {
    if (options.Cancelled()) return false;
    for (int y = first; y < end; ++y) {
      const size_t row = static_cast<size_t>(y);
      uint32_t* out = picture.pixels.Row(y);
      const uint8_t* alphaRow = alpha ? a.data + row * a.stride : nullptr;
      if (conversion && alpha) {
        // Straight colours, converted, then premultiplied.
        StoreRgbPlaneRow(r.data + row * r.stride, g.data + row * g.stride, b.data + row * b.stride,
                         nullptr, out, width, false);
        for (int x = 0; x < width; ++x) {
          const uint32_t word = (out[x] & 0x00FFFFFFu) | uint32_t{alphaRow[x]} << 24;
          out[x] = premultiplied ? Unpremultiply(word) : word;
        }
        ConvertStraightWords(*conversion, out, static_cast<size_t>(width));
      } else {
        StoreRgbPlaneRow(r.data + row * r.stride, g.data + row * g.stride, b.data + row * b.stride,
                         alphaRow, out, width, premultiplied);
        if (conversion) conversion->Convert(out, out, static_cast<size_t>(width));
      }
      if (alpha && options.background)
        ComposeOver(out, static_cast<size_t>(width), *options.background);
    }
    return true;
  });
  if (!packed) return std::nullopt;
  return picture;
}

// A deeper image as libheif reduces it to 8-bit interleaved samples: one whose colours
// are not converted, or are converted only as 8-bit words (a grey profile with alpha).
std::optional<Picture> DecodeInterleaved(const heif_image_handle* handle,
                                         const heif_decoding_options& decoding, bool alpha,
                                         const DecodeOptions& options) {
  heif_image* rawImage = nullptr;
  if (!Ok(heif_decode_image(handle, &rawImage, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            &decoding)))
    return std::nullopt;
  const std::unique_ptr<const heif_image, ImageRelease> image(rawImage);

  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  int rowBytes = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &rowBytes);
  const int channels = alpha ? 4 : 3;
  if (plane == nullptr || width <= 0 || height <= 0 || !WithinPixelLimit(width, height, options) ||
      heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8 ||
      rowBytes < width * channels || options.Cancelled())
    return std::nullopt;
  const bool premultiplied = alpha && PremultipliedAlpha(image.get());
  Picture picture;
  picture.pixels = PixelBuffer::Allocate(width, height);
  if (picture.pixels.Empty()) return std::nullopt;
  // Converted once reduced to 8 bits, as the planes' words are.
  const std::shared_ptr<const ColorConversion> conversion = ConversionFor(handle, options);
  const size_t count = static_cast<size_t>(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = plane + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
    uint32_t* out = picture.pixels.Row(y);
    if (alpha && conversion) {
      std::memcpy(out, row, count * 4);
      RgbaBytesToStraightWords(out, count, premultiplied);
      ConvertStraightWords(*conversion, out, count);
    } else if (alpha) {
      StoreRgbaRow(row, out, width, premultiplied);
    } else {
      StoreRgbRow(row, out, width);
      if (conversion) conversion->Convert(out, out, count);
    }
    if (alpha && options.background) ComposeOver(out, count, *options.background);
  }
  return picture;
}

// A deeper image whose colours are converted, from libheif's interleaved 16-bit samples
// (which hold the image's own depth): widened to 16 bits and converted (DeepRows.h),
// in bands on every processor.
std::optional<Picture> DecodeDeep(const heif_image_handle* handle, heif_decoding_options decoding,
                                  bool alpha, const ColorConversion& conversion,
                                  const DecodeOptions& options) {
  if (decoding.version >= 2) decoding.convert_hdr_to_8bit = 0;
  heif_image* rawImage = nullptr;
  if (!Ok(heif_decode_image(
          handle, &rawImage, heif_colorspace_RGB,
          alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE,
          &decoding)))
    return std::nullopt;
  const std::unique_ptr<const heif_image, ImageRelease> image(rawImage);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
  int rowBytes = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &rowBytes);
  const size_t channels = alpha ? 4 : 3;
  if (plane == nullptr || width <= 0 || height <= 0 || !WithinPixelLimit(width, height, options) ||
      bits <= 8 || bits > 16 || rowBytes < width * static_cast<int>(channels) * 2 ||
      rowBytes % 2 != 0 || options.Cancelled())
    return std::nullopt;
  const bool premultiplied = alpha && PremultipliedAlpha(image.get());
  Picture picture;
  picture.pixels = PixelBuffer::Allocate(width, height);
  if (picture.pixels.Empty()) return std::nullopt;
  const size_t count = static_cast<size_t>(width);
  const bool converted = RunInBands(height, kBandRows, [&](int first, int end) {
    if (options.Cancelled()) return false;
    // Out of memory on a worker thread fails the decode, not the process.
    std::vector<uint16_t> samples;
    try {
      samples.resize(count * channels);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int y = first; y < end; ++y) {
      // Little-endian samples, as the machine's own (ColorConversion.cpp holds it to that).
      std::memcpy(samples.data(), plane + static_cast<size_t>(y) * static_cast<size_t>(rowBytes),
                  samples.size() * 2);
      WidenSamples(samples.data(), samples.size(), bits);
      if (premultiplied) UnpremultiplySamples(samples.data(), count);
      ConvertDeepRow(conversion, samples.data(), picture.pixels.Row(y), count, alpha,
                     options.background);
    }
    return true;
  });
  if (!converted) return std::nullopt;
  return picture;
}

// Opaque deeper samples reduced to 8-bit words as libheif reduces them to 8-bit
// interleaved RGB: the bits below the top 8 dropped, without rounding, so that a picture
// shows as it did when libheif made its bytes.
void ReduceDeepPlanesRow(const uint16_t* r, const uint16_t* g, const uint16_t* b, uint32_t* out,
                         size_t count, int bits) {
  const uint32_t top = (1u << bits) - 1;
  const int shift = bits - 8;
  for (size_t x = 0; x < count; ++x)
    out[x] = 0xFF000000u | (std::min<uint32_t>(r[x], top) >> shift) << 16 |
             (std::min<uint32_t>(g[x], top) >> shift) << 8 | std::min<uint32_t>(b[x], top) >> shift;
}

// An opaque deeper image from libheif's planes of R, G and B at the image's own depth, in
// bands on every processor. Planes spare libheif its interleaving of the whole picture
// on one thread, and its 16-bit or 8-bit copy; the samples are the same. With `deep`
// (found for RowLayout::kRgb16Native), each run of a row is widened to 16 bits and
// converted while it is in the cache; without, each row is reduced to 8 bits as libheif
// would (and converted as words by `words`, when not null).
// `drawn` false: planes other than those asked for, left to libheif's interleaving.
std::optional<Picture> DecodeDeepPlanes(const heif_image_handle* handle,
                                        heif_decoding_options decoding, const ColorConversion* deep,
                                        const ColorConversion* words, const DecodeOptions& options,
                                        bool& drawn) {
  drawn = true;
  if (decoding.version >= 2) decoding.convert_hdr_to_8bit = 0;
  const std::unique_ptr<const heif_image, ImageRelease> image = RgbPlanes(handle, decoding);
  if (!image) return std::nullopt;
  const int width = heif_image_get_width(image.get(), heif_channel_R);
  const int height = heif_image_get_height(image.get(), heif_channel_R);
  const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_R);
  const heif_channel channels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
  const uint16_t* data[3] = {};
  size_t strides[3] = {};
  bool planar = width > 0 && height > 0 && bits > 8 && bits <= 16 &&
                !heif_image_has_channel(image.get(), heif_channel_Alpha);
  for (int c = 0; c < 3 && planar; ++c) {
    int stride = 0;
    data[c] = reinterpret_cast<const uint16_t*>(
        heif_image_get_plane_readonly(image.get(), channels[c], &stride));
    strides[c] = static_cast<size_t>(std::max(stride, 0)) / 2;
    planar = data[c] != nullptr && strides[c] >= static_cast<size_t>(width) &&
             heif_image_get_width(image.get(), channels[c]) == width &&
             heif_image_get_height(image.get(), channels[c]) == height &&
             heif_image_get_bits_per_pixel_range(image.get(), channels[c]) == bits;
  }
  if (!planar) {
    drawn = false;
    return std::nullopt;
  }
  if (!WithinPixelLimit(width, height, options) || options.Cancelled()) return std::nullopt;
  Picture picture;
  picture.pixels = PixelBuffer::Allocate(width, height);
  if (picture.pixels.Empty()) return std::nullopt;
  const size_t count = static_cast<size_t>(width);
  const bool converted = RunInBands(height, kBandRows, [&](int first, int end) {
    if (options.Cancelled()) return false;
    constexpr size_t kRun = 256;
    uint16_t samples[3][kRun];
    for (int y = first; y < end; ++y) {
      uint32_t* out = picture.pixels.Row(y);
      if (!deep) {
        ReduceDeepPlanesRow(data[0] + static_cast<size_t>(y) * strides[0],
                            data[1] + static_cast<size_t>(y) * strides[1],
                            data[2] + static_cast<size_t>(y) * strides[2], out, count, bits);
        if (words) words->Convert(out, out, count);
        continue;
      }
      for (size_t x = 0; x < count; x += kRun) {
        const size_t n = std::min(kRun, count - x);
        for (int c = 0; c < 3; ++c) {
          std::memcpy(samples[c], data[c] + static_cast<size_t>(y) * strides[c] + x, n * 2);
          WidenSamples(samples[c], n, bits);
        }
        deep->ConvertPlanes(samples[0], samples[1], samples[2], out + x, n);
      }
    }
    return true;
  });
  if (!converted) return std::nullopt;
  return picture;
}

// The sides of the primary image as shown, after rotation and crop; false when its
// boxes do not read.
bool StillSides(std::string_view body, int& width, int& height) {
  InitialiseOnce();
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  heif_image_handle* rawHandle = nullptr;
  if (!context ||
      !Ok(heif_context_read_from_memory_without_copy(context.get(), body.data(), body.size(),
                                                     nullptr)) ||
      !Ok(heif_context_get_primary_image_handle(context.get(), &rawHandle)))
    return false;
  const std::unique_ptr<const heif_image_handle, HandleRelease> handle(rawHandle);
  width = heif_image_handle_get_width(handle.get());
  height = heif_image_handle_get_height(handle.get());
  return width > 0 && height > 0;
}

}  // namespace

std::optional<Picture> HeifFormat::Decode(std::span<const uint8_t> body,
                                          const DecodeOptions& options) const {
  if (body.empty() || options.maxPixelBytes <= 0) return std::nullopt;
  try {
    InitialiseOnce();
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return std::nullopt;
    // Sides the limit cannot allow are refused while the boxes are read, before any
    // image item (a grid's tiles included) is decoded.
    const int64_t maxSide = std::min(kLibraryMaxSide, options.maxPixelBytes / 4 + 1);
    heif_context_set_maximum_image_size_limit(context.get(), static_cast<int>(maxSide));
    // A grid's tiles, one a processor at a time.
    heif_context_set_max_decoding_threads(context.get(), ProcessorsAvailable());
    if (!Ok(heif_context_read_from_memory_without_copy(context.get(), body.data(), body.size(),
                                                       nullptr)))
      return std::nullopt;

    heif_image_handle* rawHandle = nullptr;
    if (!Ok(heif_context_get_primary_image_handle(context.get(), &rawHandle))) return std::nullopt;
    const std::unique_ptr<const heif_image_handle, HandleRelease> handle(rawHandle);
    // The size as shown: after rotation and crop.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0 || !WithinPixelLimit(width, height, options)) return std::nullopt;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    // Refused before anything is decoded when the steps of the decode pass the limit.
    if (!PictureBudget(options).Fits(MemoryNeeded(handle.get(), width, height, alpha, body.size())))
      return std::nullopt;
    const int topLevel = heif_context_get_number_of_top_level_images(context.get());

    const std::unique_ptr<heif_decoding_options, OptionsFree> decoding(
        heif_decoding_options_alloc());
    if (!decoding || options.Cancelled()) return std::nullopt;
    decoding->ignore_transformations = 0;
    if (decoding->version >= 2) decoding->convert_hdr_to_8bit = 1;
    std::optional<Picture> decoded;
    if (EightBit(handle.get())) {
      decoded = DecodePlanes(handle.get(), *decoding, alpha, options);
    } else {
      const std::shared_ptr<const ColorConversion> deep =
          ColorConversion::Find(ColoursOf(handle.get()), options.display,
                                alpha ? RowLayout::kRgba16Native : RowLayout::kRgb16Native);
      // Without a deep conversion, colours converted at all are converted as 8-bit words.
      const std::shared_ptr<const ColorConversion> words =
          deep ? nullptr : ConversionFor(handle.get(), options);
      bool drawn = false;
      // A monochrome picture has no chroma to draw: libheif's own conversion makes it.
      if (!alpha && heif_image_handle_get_chroma_bits_per_pixel(handle.get()) > 0)
        decoded =
            DecodeDeepPlanes(handle.get(), *decoding, deep.get(), words.get(), options, drawn);
      if (!drawn)
        decoded = deep ? DecodeDeep(handle.get(), *decoding, alpha, *deep, options)
                       : DecodeInterleaved(handle.get(), *decoding, alpha, options);
    }
    if (!decoded) return std::nullopt;
    Picture picture = std::move(*decoded);
    // A sequence's frames are its picture track's; its still images are the first frame
    // over again.
    const uint32_t sequence = HeifSequenceFrames(body);
    picture.frames = sequence > 0 ? sequence : topLevel > 0 ? static_cast<uint32_t>(topLevel) : 1u;
    return picture;
  } catch (...) {
    // Out of memory inside the library: a picture that did not decode.
    return std::nullopt;
  }
}

std::unique_ptr<FrameSource> HeifFormat::OpenFrames(std::string body,
                                                    const DecodeOptions& options) const {
  try {
    // The frames are shown at the sides of the still image the load showed.
    int width = 0, height = 0;
    if (!StillSides(body, width, height)) return nullptr;
    return HeifFrames::Open(std::move(body), options, width, height);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace platform::codec
