// libimagevcl-avif.so: the AVIF unit with libavif and dav1d, loaded by the first AVIF.
#include <type_traits>

#include "platform/codec/AvifFormat.h"
#include "platform/codec/LazyFormat.h"

extern "C" __attribute__((visibility("default"))) const platform::codec::FormatDecoder*
imagevcl_format_unit(const platform::codec::PixelBuffer::Memory* memory) {
  if (memory != nullptr) platform::codec::PixelBuffer::UseMemory(*memory);
  static const platform::codec::AvifFormat unit;
  return &unit;
}

// The loader calls it as a FormatUnitEntry: a change there must not build here unseen.
static_assert(std::is_same_v<decltype(imagevcl_format_unit), platform::codec::FormatUnitEntry>);
