#include "platform/codec/LazyFormat.h"

namespace platform::codec {

namespace {

const FormatDecoder* UnitOf(LazyModule& module) {
  auto* entry = reinterpret_cast<FormatUnitEntry*>(module.Entry());
  return entry != nullptr ? entry(&PixelBuffer::MemoryInUse()) : nullptr;
}

}  // namespace

std::optional<Picture> LazyFormat::Decode(std::span<const uint8_t> body,
                                          const DecodeOptions& options) const {
  const FormatDecoder* unit = UnitOf(module_);
  if (unit == nullptr) return std::nullopt;
  return unit->Decode(body, options);
}

std::unique_ptr<FrameSource> LazyFormat::OpenFrames(std::string body,
                                                    const DecodeOptions& options) const {
  // The module stays loaded for the process: the source's code is there as long as it.
  const FormatDecoder* unit = UnitOf(module_);
  if (unit == nullptr) return nullptr;
  return unit->OpenFrames(std::move(body), options);
}

std::unique_ptr<StreamDecoder> LazyFormat::WatchArrival(const DecodeOptions& options) const {
  const FormatDecoder* unit = UnitOf(module_);
  if (unit == nullptr) return nullptr;
  return unit->WatchArrival(options);
}

}  // namespace platform::codec
