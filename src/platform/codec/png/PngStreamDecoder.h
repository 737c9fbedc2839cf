#pragma once
// The stream decoder of PNG bodies (made by MakePngStreamDecoder).

#include "platform/codec/Decoder.h"
#include "platform/codec/png/PngReader.h"

namespace platform::codec::png {

class PngStreamDecoder final : public StreamDecoder {
 public:
  PngStreamDecoder(const DecodeOptions& options, PngInflate inflate);
  bool Feed(std::span<const uint8_t> bytes) override;
  std::optional<Picture> Finish() override;
  Arrival Arrived() override;

 private:
  PngReader reader_;
};

}  // namespace platform::codec::png
