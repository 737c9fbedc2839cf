// libimagevcl-jpeg.so: the JPEG unit with libjpeg-turbo, loaded by the first such picture.
#include <type_traits>

#include "platform/codec/JpegFormat.h"
#include "platform/codec/LazyFormat.h"

extern "C" __attribute__((visibility("default"))) const platform::codec::FormatDecoder*
imagevcl_format_unit(const platform::codec::PixelBuffer::Memory* memory) {
  if (memory != nullptr) platform::codec::PixelBuffer::UseMemory(*memory);
  static const platform::codec::JpegFormat unit;
  return &unit;
}

// The loader calls it as a FormatUnitEntry: a change there must not build here unseen.
static_assert(std::is_same_v<decltype(imagevcl_format_unit), platform::codec::FormatUnitEntry>);
