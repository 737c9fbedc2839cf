#include <cstring>

#include "platform/codec/png/PngDecoder.h"
#include "platform/codec/png/PngReader.h"

namespace platform::codec {

bool PngHasIsal() {
#if defined(IMAGEVCL_PNG_ISAL)
  return true;
#else
  return false;
#endif
}

bool PngFormatDecoder::Recognises(std::span<const uint8_t> head) const {
  static constexpr uint8_t kSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
  return head.size() >= 8 && std::memcmp(head.data(), kSignature, 8) == 0;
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

}  // namespace platform::codec
