#include "platform/codec/LazyFormat.h"

namespace platform::codec {

std::optional<Picture> LazyFormat::Decode(std::span<const uint8_t> body,
                                          const DecodeOptions& options) const {
  auto* entry = reinterpret_cast<FormatUnitEntry*>(module_.Entry());
  const FormatDecoder* unit = entry != nullptr ? entry(&PixelBuffer::MemoryInUse()) : nullptr;
  if (unit == nullptr) return std::nullopt;
  return unit->Decode(body, options);
}

}  // namespace platform::codec
