#include "platform/codec/png/PngStreamDecoder.h"

namespace platform::codec {

namespace png {

PngStreamDecoder::PngStreamDecoder(const DecodeOptions& options, PngInflate inflate)
    : reader_(options, inflate, /*borrowed=*/false) {}

bool PngStreamDecoder::Feed(std::span<const uint8_t> bytes) {
  return reader_.Feed(bytes);
}

std::optional<Picture> PngStreamDecoder::Finish() {
  return reader_.Finish();
}

Arrival PngStreamDecoder::Arrived() {
  return reader_.Arrived();
}

}  // namespace png

std::unique_ptr<StreamDecoder> MakePngStreamDecoder(const DecodeOptions& options,
                                                    PngInflate inflate) {
  return std::make_unique<png::PngStreamDecoder>(options, inflate);
}

}  // namespace platform::codec
