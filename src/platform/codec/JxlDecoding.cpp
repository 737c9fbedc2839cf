#include "platform/codec/JxlDecoding.h"

#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/codec/DeepRows.h"
#include "platform/codec/PixelLimit.h"
#include "platform/codec/RgbaRows.h"
#include "platform/codec/StraightRows.h"
#include "platform/codec/WorkerThreads.h"

namespace platform::codec::jxl {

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

void SetWantedColours(JxlDecoder* dec, const JxlBasicInfo& info, const DecodeOptions& options) {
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
}

OutputColours ColoursOut(JxlDecoder* dec, const JxlBasicInfo& info, const DecodeOptions& options,
                         CountingMemory& memory) {
  OutputColours out;
  const bool alpha = info.alpha_bits > 0;
  const ColorDescription colours = DataColours(dec);
  if (info.bits_per_sample > 8) {
    out.deepFormat.num_channels = alpha ? 4 : 3;
    out.conversion = ColorConversion::Find(
        colours, options.display, alpha ? RowLayout::kRgba16Native : RowLayout::kRgb16Native);
    out.deepSamples = static_cast<size_t>(
        MulBytes(uint64_t{info.xsize} * info.ysize, out.deepFormat.num_channels));
    if (out.conversion && !memory.Take(MulBytes(out.deepSamples, 2))) out.conversion = nullptr;
    if (out.conversion) out.deep = std::make_unique_for_overwrite<uint16_t[]>(out.deepSamples);
  }
  if (!out.deep)
    out.conversion = ColorConversion::Find(colours, options.display, RowLayout::kOpaqueWords);
  return out;
}

bool SetOutBuffer(JxlDecoder* dec, OutputColours& out, PixelBuffer& pixels) {
  size_t needed = 0;
  if (out.deep)
    return JxlDecoderImageOutBufferSize(dec, &out.deepFormat, &needed) == JXL_DEC_SUCCESS &&
           needed <= out.deepSamples * 2 &&
           JxlDecoderSetImageOutBuffer(dec, &out.deepFormat, out.deep.get(), needed) ==
               JXL_DEC_SUCCESS;
  return JxlDecoderImageOutBufferSize(dec, &kRgbaBytes, &needed) == JXL_DEC_SUCCESS &&
         needed <= pixels.ByteSize() &&
         JxlDecoderSetImageOutBuffer(dec, &kRgbaBytes, pixels.Data(), pixels.ByteSize()) ==
             JXL_DEC_SUCCESS;
}

}  // namespace platform::codec::jxl
