// libimagevcl-webp.so: the WebP unit with libwebp, loaded by the first such picture.
#include <type_traits>

#include "platform/codec/LazyFormat.h"
#include "platform/codec/WebpFormat.h"

extern "C" __attribute__((visibility("default"))) const platform::codec::FormatDecoder*
imagevcl_format_unit(const platform::codec::PixelBuffer::Memory* memory) {
  if (memory != nullptr) platform::codec::PixelBuffer::UseMemory(*memory);
  static const platform::codec::WebpFormat unit;
  return &unit;
}

// The loader calls it as a FormatUnitEntry: a change there must not build here unseen.
static_assert(std::is_same_v<decltype(imagevcl_format_unit), platform::codec::FormatUnitEntry>);
