#include "platform/codec/Formats.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "platform/codec/LazyFormat.h"
#include "platform/codec/Signatures.h"
#include "platform/codec/png/PngDecoder.h"

namespace platform::codec {

namespace {

class Registry {
 public:
  Registry() {
    static const PngFormatDecoder png;
    // AVIF and HEIC, and JPEG XL, in modules loaded by their first picture.
    static const LazyFormat heif("heif", &LooksLikeHeif, "AVIF and HEIC pictures");
    static const LazyFormat jxl("jxl", &LooksLikeJxl, "JPEG XL pictures");
    formats_ = {&png, &heif, &jxl};
  }

  void Add(const FormatDecoder& format) {
    std::unique_lock lock(mutex_);
    if (std::find(formats_.begin(), formats_.end(), &format) == formats_.end())
      formats_.push_back(&format);
  }

  std::vector<const FormatDecoder*> All() const {
    std::shared_lock lock(mutex_);
    return formats_;
  }

  const FormatDecoder* Find(std::span<const uint8_t> head) const {
    head = head.first(std::min(head.size(), kSniffBytes));
    std::shared_lock lock(mutex_);
    for (const FormatDecoder* format : formats_)
      if (format->Recognises(head)) return format;
    return nullptr;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::vector<const FormatDecoder*> formats_;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterFormat(const FormatDecoder& format) {
  TheRegistry().Add(format);
}

std::vector<const FormatDecoder*> RegisteredFormats() {
  return TheRegistry().All();
}

const FormatDecoder* FindFormat(std::span<const uint8_t> head) {
  return TheRegistry().Find(head);
}

std::optional<Picture> DecodeWhole(std::span<const uint8_t> body, const DecodeOptions& options) {
  const FormatDecoder* format = FindFormat(body);
  if (format == nullptr) return std::nullopt;
  return format->Decode(body, options);
}

}  // namespace platform::codec
