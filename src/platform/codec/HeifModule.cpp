// libimagevcl-heif.so: the HEIC unit with libheif and its codecs, loaded by
// the first such picture.
#include <type_traits>

#include "platform/codec/HeifFormat.h"
#include "platform/codec/LazyFormat.h"

extern "C" __attribute__((visibility("default"))) const platform::codec::FormatDecoder*
imagevcl_format_unit(const platform::codec::PixelBuffer::Memory* memory) {
  if (memory != nullptr) platform::codec::PixelBuffer::UseMemory(*memory);
  static const platform::codec::HeifFormat unit;
  return &unit;
}

// The loader calls it as a FormatUnitEntry: a change there must not build here unseen.
static_assert(std::is_same_v<decltype(imagevcl_format_unit), platform::codec::FormatUnitEntry>);
