#include "platform/codec/png/PngDecoder.h"

#include "platform/codec/png/ApngFrames.h"
#include "platform/codec/png/PngReader.h"

namespace platform::codec {

bool PngHasIsal() {
#if defined(IMAGEVCL_PNG_ISAL)
  return true;
#else
  return false;
#endif
}

std::unique_ptr<FrameSource> PngFormatDecoder::OpenFrames(std::string body,
                                                          const DecodeOptions& options) const {
  return ApngFrames::Open(std::move(body), options);
}

std::optional<Picture> PngFormatDecoder::Decode(std::span<const uint8_t> body,
                                                const DecodeOptions& options) const {
  png::PngReader reader(options, inflate_, /*borrowed=*/true);
  if (!reader.Feed(body)) return std::nullopt;
  return reader.Finish();
}

std::optional<Picture> PngFormatDecoder::DecodeReusingBody(std::span<uint8_t> body,
                                                           const DecodeOptions& options) const {
  png::PngReader reader(options, inflate_, /*borrowed=*/true, body);
  if (!reader.Feed(body)) return std::nullopt;
  return reader.Finish();
}

std::unique_ptr<StreamDecoder> PngFormatDecoder::StartStream(const DecodeOptions& options) const {
  return MakePngStreamDecoder(options, inflate_);
}

}  // namespace platform::codec
