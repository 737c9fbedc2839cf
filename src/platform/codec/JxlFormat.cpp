#include "platform/codec/JxlFormat.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/memory_manager.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/codec/DeepRows.h"
#include "platform/codec/PixelLimit.h"
#include "platform/codec/RgbaRows.h"
#include "platform/codec/StraightRows.h"
#include "platform/codec/WorkerThreads.h"

namespace platform::codec {

namespace {

// Below this a body decodes in about the time worker threads take to start.
constexpr size_t kThreadedFromBytes = size_t{64} << 10;

// RGBA bytes, rows padded to 16 bytes: exactly a PixelBuffer's row stride, so the
// decoder writes straight into the buffer and the words are put right in place.
constexpr JxlPixelFormat kRgbaBytes = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 16};

// 16-bit samples, for pictures deeper than 8 bits whose colours are converted before
// their reduction (DeepRows.h); the channels are set for each picture.
constexpr JxlPixelFormat kDeepSamples = {4, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};

// The rows the runner's threads turn into words at a time.
constexpr int kBandRows = 16;

// A worker for each processor this process may run on, which its affinity (taskset)
// may make fewer than the machine has, and 8 at most. More workers than processors
// only wait for each other (on two processors 15 workers took a 4000 x 3000 photo 30%
// longer than 2); and each worker takes 5 MiB of scratch memory of its own, whose pages
// are made afresh each decode, while past 8 workers the photo took no less time.
size_t RunnerThreads() {
  constexpr int kMost = 8;
  return static_cast<size_t>(std::clamp(ProcessorsAvailable(), 1, kMost));
}

JxlColorEncoding Srgb(bool gray) {
  JxlColorEncoding c{};
  c.color_space = gray ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
  c.white_point = JXL_WHITE_POINT_D65;
  c.primaries = JXL_PRIMARIES_SRGB;
  c.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
  c.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
  return c;
}

// A profile larger than this is none a picture really has (as ColorConversion holds).
constexpr size_t kMostProfileBytes = size_t{16} << 20;

// The picture's colours as the decoded pixels are in them: the coded description where
// its white, primaries and transfer have H.273 code points (exact, and PQ and HLG are
// brought to the display's range from those), else the ICC profile libjxl gives for
// them (the file's own, or one libjxl makes from a coded description).
ColorDescription DataColours(const JxlDecoder* dec) {
  ColorDescription d;
  JxlColorEncoding c{};
  if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &c) ==
      JXL_DEC_SUCCESS) {
    const bool grey = c.color_space == JXL_COLOR_SPACE_GRAY;
    const bool d65 = c.white_point == JXL_WHITE_POINT_D65;
    uint8_t primaries = 0, transfer = 0;
    if (grey && d65)
      primaries = 1;
    else if (c.primaries == JXL_PRIMARIES_SRGB && d65)
      primaries = 1;
    else if (c.primaries == JXL_PRIMARIES_2100 && d65)
      primaries = 9;
    else if (c.primaries == JXL_PRIMARIES_P3 && d65)
      primaries = 12;
    else if (c.primaries == JXL_PRIMARIES_P3 && c.white_point == JXL_WHITE_POINT_DCI)
      primaries = 11;
    switch (c.transfer_function) {
      case JXL_TRANSFER_FUNCTION_709:
      case JXL_TRANSFER_FUNCTION_LINEAR:
      case JXL_TRANSFER_FUNCTION_SRGB:
      case JXL_TRANSFER_FUNCTION_PQ:
      case JXL_TRANSFER_FUNCTION_HLG:
        transfer = static_cast<uint8_t>(c.transfer_function);
        break;
      case JXL_TRANSFER_FUNCTION_GAMMA:  // the encoding exponent
        transfer = std::abs(c.gamma - 1 / 2.2) < 1e-4   ? 4
                   : std::abs(c.gamma - 1 / 2.8) < 1e-4 ? 5
                                                        : 0;
        break;
      default:
        break;
    }
    const bool colour = grey || c.color_space == JXL_COLOR_SPACE_RGB;
    if (colour && primaries == 1 && transfer == JXL_TRANSFER_FUNCTION_SRGB) {
      d.srgb = true;
      return d;
    }
    if (colour && primaries != 0 && transfer != 0) {
      d.primaries = primaries;
      d.transfer = transfer;
      return d;
    }
  }
  size_t size = 0;
  if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) ==
          JXL_DEC_SUCCESS &&
      size > 0 && size <= kMostProfileBytes) {
    d.icc.resize(size);
    if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, d.icc.data(),
                                       size) != JXL_DEC_SUCCESS)
      d.icc.clear();
  }
  return d;
}

// The allocations libjxl makes through its memory manager, counted against what the
// limit leaves: one past it fails (libjxl then fails the decode), and what libjxl
// allocates on its own is taken from the count as estimated before the pixels are
// decoded. Thread-safe: the runner's workers allocate too.
class CountingMemory {
 public:
  explicit CountingMemory(const DecodeOptions& options)
      : left_(options.maxPixelBytes > 0 ? static_cast<uint64_t>(options.maxPixelBytes) : 0) {}
  JxlMemoryManager Manager() { return {this, &Alloc, &Free}; }
  // Takes `bytes` from what is left, or nothing and false when fewer are left.
  bool Take(uint64_t bytes) {
    uint64_t left = left_.load();
    do {
      if (bytes > left) return false;
    } while (!left_.compare_exchange_weak(left, left - bytes));
    return true;
  }

 private:
  // Each block begins with its size, in a header that keeps the rest 64-byte aligned.
  static constexpr size_t kHeader = 64;

  static void* Alloc(void* opaque, size_t size) {
    auto* self = static_cast<CountingMemory*>(opaque);
    if (size > SIZE_MAX - 2 * kHeader) return nullptr;
    const size_t bytes = (size + kHeader + kHeader - 1) / kHeader * kHeader;
    if (!self->Take(bytes)) return nullptr;
    void* block = std::aligned_alloc(kHeader, bytes);
    if (block == nullptr) {
      self->left_ += bytes;
      return nullptr;
    }
    *static_cast<size_t*>(block) = bytes;
    return static_cast<uint8_t*>(block) + kHeader;
  }

  static void Free(void* opaque, void* address) {
    if (address == nullptr) return;
    uint8_t* block = static_cast<uint8_t*>(address) - kHeader;
    static_cast<CountingMemory*>(opaque)->left_ += *reinterpret_cast<size_t*>(block);
    std::free(block);
  }

  std::atomic<uint64_t> left_;
};

// What libjxl allocates outside its memory manager for a picture of these sides: its
// images of the frame (groups in flight, the low-frequency image, a progressive frame's
// coefficients), measured here at 2.4 to 4 bytes a pixel for three channels (4096
// square, lossless, lossy and progressive), counted at 2 a channel.
uint64_t LibraryPlaneBytes(const JxlBasicInfo& info) {
  const uint64_t channels = uint64_t{info.num_color_channels} + info.num_extra_channels;
  return MulBytes(MulBytes(uint64_t{info.xsize} * info.ysize, channels), 2);
}

// The displayed frames after the first, counted from the start again with only the
// frame headers read: no pixels are decoded. A body that breaks off past the first
// frame counts the frames before the break.
uint32_t CountFrames(JxlDecoder* dec, std::span<const uint8_t> body) {
  JxlDecoderRewind(dec);
  if (JxlDecoderSubscribeEvents(dec, JXL_DEC_FRAME) != JXL_DEC_SUCCESS) return 1;
  if (JxlDecoderSetInput(dec, body.data(), body.size()) != JXL_DEC_SUCCESS) return 1;
  JxlDecoderCloseInput(dec);
  uint32_t frames = 0;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    if (status == JXL_DEC_FRAME) {
      ++frames;
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      if (JxlDecoderSkipCurrentFrame(dec) != JXL_DEC_SUCCESS) break;
    } else {
      break;  // success, or the end of what is readable
    }
  }
  return frames > 0 ? frames : 1;
}

// The RGBA bytes libjxl wrote turned into words where they lie (premultiplied, in the
// display's colours when `conversion` is given, and over the background when one is
// given), or the 16-bit `deep` samples converted by `conversion` into the words; a band
// of rows at a time on the runner's threads, or all on this thread without a runner.
// False when the runner fails, before any row.
bool RgbaToWords(PixelBuffer& pixels, bool alpha, const ColorConversion* conversion,
                 const uint16_t* deep, const DecodeOptions& options, void* runner) {
  struct Rows {
    PixelBuffer& pixels;
    bool alpha;
    const ColorConversion* conversion;
    const uint16_t* deep;
    std::optional<uint32_t> background;
    void Convert(int from, int to) {
      const size_t width = static_cast<size_t>(pixels.Width());
      for (int y = from; y < to; ++y) {
        uint32_t* row = pixels.Row(y);
        if (deep) {
          const size_t rowSamples = width * (alpha ? 4 : 3);
          ConvertDeepRow(*conversion, deep + rowSamples * static_cast<size_t>(y), row, width, alpha,
                         background);
          continue;
        }
        if (!alpha) {
          RgbaRowToOpaqueWords(row, pixels.Width());
          if (conversion) conversion->Convert(row, row, width);
          continue;
        }
        if (conversion) {
          RgbaBytesToStraightWords(row, width, false);
          ConvertStraightWords(*conversion, row, width);
        } else {
          StoreRgbaRow(reinterpret_cast<const uint8_t*>(row), row, pixels.Width(), false);
        }
        if (background) ComposeOver(row, width, *background);
      }
    }
  } rows{pixels, alpha, conversion, deep, options.background};
  if (runner == nullptr) {
    rows.Convert(0, pixels.Height());
    return true;
  }
  const auto init = [](void*, size_t) -> JxlParallelRetCode { return 0; };
  const auto band = [](void* opaque, uint32_t index, size_t) {
    Rows& r = *static_cast<Rows*>(opaque);
    const int from = static_cast<int>(index) * kBandRows;
    r.Convert(from, std::min(from + kBandRows, r.pixels.Height()));
  };
  const uint32_t bands = static_cast<uint32_t>((pixels.Height() + kBandRows - 1) / kBandRows);
  return JxlThreadParallelRunner(runner, &rows, init, band, 0, bands) == 0;
}

}  // namespace

std::optional<Picture> JxlFormat::Decode(std::span<const uint8_t> body,
                                         const DecodeOptions& options) const {
  if (body.empty() || options.maxPixelBytes <= 0) return std::nullopt;
  try {
    // Declared first: it outlives the decoder and the runner that allocate through it.
    CountingMemory memory(options);
    const JxlMemoryManager manager = memory.Manager();
    const JxlDecoderPtr decoder = JxlDecoderMake(&manager);
    JxlDecoder* dec = decoder.get();
    if (dec == nullptr) return std::nullopt;
    JxlThreadParallelRunnerPtr runner;
    if (body.size() >= kThreadedFromBytes) {
      runner = JxlThreadParallelRunnerMake(&manager, RunnerThreads());
      if (runner && JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get()) !=
                        JXL_DEC_SUCCESS)
        return std::nullopt;
    }
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                           JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(dec, JXL_FALSE) != JXL_DEC_SUCCESS ||
        // Straight alpha out whatever the file stores, premultiplied here once.
        JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec, body.data(), body.size()) != JXL_DEC_SUCCESS)
      return std::nullopt;
    JxlDecoderCloseInput(dec);

    JxlBasicInfo info{};
    std::shared_ptr<const ColorConversion> conversion;
    // For a deeper picture whose colours are converted: libjxl's 16-bit samples, and
    // their format.
    std::unique_ptr<uint16_t[]> deep;
    JxlPixelFormat deepFormat = kDeepSamples;
    size_t deepSamples = 0;
    Picture picture;
    for (;;) {
      const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
      if (status == JXL_DEC_BASIC_INFO) {
        if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) return std::nullopt;
        // The sides as shown, orientation applied. The output and libjxl's own images are
        // taken from the count before any pixel is decoded.
        if (!WithinPixelLimit(info.xsize, info.ysize, options) ||
            !memory.Take(
                AddBytes(PixelBufferBytes(info.xsize, info.ysize), LibraryPlaneBytes(info))))
          return std::nullopt;
      } else if (status == JXL_DEC_COLOR_ENCODING) {
        // Only XYB-coded pictures take a preferred profile; the others keep theirs.
        // libjxl turns XYB exactly into any coded description, so a picture keeps its
        // own where it has one (wide gamuts and PQ whole, converted to the display's
        // here). One with an ICC profile, which libjxl cannot convert to without a
        // colour engine, comes out as sRGB; on a display of its own, with BT.2020's
        // primaries, so that colours past sRGB's reach it.
        const bool grey = info.num_color_channels == 1;
        JxlColorEncoding wanted = Srgb(grey);
        JxlColorEncoding original{};
        if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                               &original) == JXL_DEC_SUCCESS &&
            original.color_space == wanted.color_space)
          wanted = original;
        else if (!grey && options.display && !options.display->empty())
          wanted.primaries = JXL_PRIMARIES_2100;
        JxlDecoderSetPreferredColorProfile(dec, &wanted);
        // Alpha is applied after the conversion (StraightRows.h). More than 8 bits are
        // converted from 16-bit samples where the limit leaves room for them.
        const bool alpha = info.alpha_bits > 0;
        const ColorDescription colours = DataColours(dec);
        if (info.bits_per_sample > 8) {
          deepFormat.num_channels = alpha ? 4 : 3;
          conversion = ColorConversion::Find(
              colours, options.display, alpha ? RowLayout::kRgba16Native : RowLayout::kRgb16Native);
          deepSamples = static_cast<size_t>(
              MulBytes(uint64_t{info.xsize} * info.ysize, deepFormat.num_channels));
          if (conversion && !memory.Take(MulBytes(deepSamples, 2))) conversion = nullptr;
          if (conversion) deep = std::make_unique_for_overwrite<uint16_t[]>(deepSamples);
        }
        if (!deep)
          conversion = ColorConversion::Find(colours, options.display, RowLayout::kOpaqueWords);
      } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
        if (!picture.pixels.Empty()) return std::nullopt;  // a frame was asked for twice
        picture.pixels =
            PixelBuffer::Allocate(static_cast<int>(info.xsize), static_cast<int>(info.ysize));
        size_t needed = 0;
        if (picture.pixels.Empty()) return std::nullopt;
        if (deep) {
          if (JxlDecoderImageOutBufferSize(dec, &deepFormat, &needed) != JXL_DEC_SUCCESS ||
              needed > deepSamples * 2 ||
              JxlDecoderSetImageOutBuffer(dec, &deepFormat, deep.get(), needed) != JXL_DEC_SUCCESS)
            return std::nullopt;
        } else if (JxlDecoderImageOutBufferSize(dec, &kRgbaBytes, &needed) != JXL_DEC_SUCCESS ||
                   needed > picture.pixels.ByteSize() ||
                   JxlDecoderSetImageOutBuffer(dec, &kRgbaBytes, picture.pixels.Data(),
                                               picture.pixels.ByteSize()) != JXL_DEC_SUCCESS) {
          return std::nullopt;
        }
      } else if (status == JXL_DEC_FULL_IMAGE) {
        break;
      } else {
        // An error, a body that ends early, or the end with no frame to show.
        return std::nullopt;
      }
    }

    if (!RgbaToWords(picture.pixels, info.alpha_bits > 0, conversion.get(), deep.get(), options,
                     runner.get()))
      return std::nullopt;
    picture.frames = info.have_animation ? CountFrames(dec, body) : 1u;
    return picture;
  } catch (...) {
    // Out of memory inside the library: a picture that did not decode.
    return std::nullopt;
  }
}

}  // namespace platform::codec
