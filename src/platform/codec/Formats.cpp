#include "platform/codec/Formats.h"

#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/codec/LazyFormat.h"
#include "platform/codec/TgaFormat.h"
#include "platform/codec/png/PngDecoder.h"

namespace platform::codec {

namespace {

class Registry {
 public:
  Registry() {
    static const PngFormatDecoder png;
    static const TgaFormat tga;
    // AVIF, HEIC, JPEG XL, JPEG and WebP, in modules loaded by their first picture.
    static const LazyFormat avif("avif", "AVIF pictures");
    static const LazyFormat heif("heif", "HEIC pictures");
    static const LazyFormat jxl("jxl", "JPEG XL pictures");
    static const LazyFormat jpeg("jpeg", "JPEG pictures");
    static const LazyFormat webp("webp", "WebP pictures");
    units_ = {{DecoderUnit::kPng, &png}, {DecoderUnit::kHeif, &heif}, {DecoderUnit::kAvif, &avif},
              {DecoderUnit::kJxl, &jxl}, {DecoderUnit::kJpeg, &jpeg}, {DecoderUnit::kWebp, &webp},
              {DecoderUnit::kTga, &tga}};
  }

  bool Add(DecoderUnit id, const FormatDecoder& unit) {
    std::unique_lock lock(mutex_);
    if (Find(id) != nullptr) return false;
    units_.emplace_back(id, &unit);
    return true;
  }

  void Replace(DecoderUnit id, const FormatDecoder& unit) {
    std::unique_lock lock(mutex_);
    for (auto& [unitId, registered] : units_)
      if (unitId == id) {
        registered = &unit;
        return;
      }
    units_.emplace_back(id, &unit);
  }

  const FormatDecoder* For(DecoderUnit id) const {
    std::shared_lock lock(mutex_);
    return Find(id);
  }

 private:
  const FormatDecoder* Find(DecoderUnit id) const {
    for (const auto& [unitId, unit] : units_)
      if (unitId == id) return unit;
    return nullptr;
  }

  mutable std::shared_mutex mutex_;
  std::vector<std::pair<DecoderUnit, const FormatDecoder*>> units_;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

bool RegisterUnit(DecoderUnit id, const FormatDecoder& unit) {
  return TheRegistry().Add(id, unit);
}

void ReplaceUnit(DecoderUnit id, const FormatDecoder& unit) {
  TheRegistry().Replace(id, unit);
}

const FormatDecoder* UnitFor(DecoderUnit id) {
  return TheRegistry().For(id);
}

FormatMatch FindFormat(std::span<const uint8_t> head) {
  const FormatRow* row = FindFormatRow(head);
  if (row == nullptr) return {};
  return {row, UnitFor(row->unit)};
}

std::optional<Picture> DecodeWhole(std::span<const uint8_t> body, const DecodeOptions& options) {
  const FormatDecoder* unit = FindFormat(body).unit;
  if (unit == nullptr) return std::nullopt;
  return unit->Decode(body, options);
}

}  // namespace platform::codec
