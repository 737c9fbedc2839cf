#include "platform/codec/JxlFormat.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/memory_manager.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <memory>
#include <optional>

#include "platform/codec/JxlDecoding.h"
#include "platform/codec/JxlFrames.h"
#include "platform/codec/PixelLimit.h"

namespace platform::codec {

using jxl::ColoursOut;
using jxl::CountFrames;
using jxl::CountingMemory;
using jxl::kThreadedFromBytes;
using jxl::LibraryPlaneBytes;
using jxl::OutputColours;
using jxl::RgbaToWords;
using jxl::RunnerThreads;
using jxl::SetOutBuffer;
using jxl::SetWantedColours;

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
    OutputColours out;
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
        SetWantedColours(dec, info, options);
        out = ColoursOut(dec, info, options, memory);
      } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
        if (!picture.pixels.Empty()) return std::nullopt;  // a frame was asked for twice
        picture.pixels =
            PixelBuffer::Allocate(static_cast<int>(info.xsize), static_cast<int>(info.ysize));
        if (picture.pixels.Empty()) return std::nullopt;
        if (!SetOutBuffer(dec, out, picture.pixels)) return std::nullopt;
      } else if (status == JXL_DEC_FULL_IMAGE) {
        break;
      } else {
        // An error, a body that ends early, or the end with no frame to show.
        return std::nullopt;
      }
    }

    if (!RgbaToWords(picture.pixels, info.alpha_bits > 0, out.conversion.get(), out.deep.get(),
                     options, runner.get()))
      return std::nullopt;
    picture.frames = info.have_animation ? CountFrames(dec, body) : 1u;
    return picture;
  } catch (...) {
    // Out of memory inside the library: a picture that did not decode.
    return std::nullopt;
  }
}

std::unique_ptr<FrameSource> JxlFormat::OpenFrames(std::string body,
                                                   const DecodeOptions& options) const {
  try {
    return JxlFrames::Open(std::move(body), options);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace platform::codec
