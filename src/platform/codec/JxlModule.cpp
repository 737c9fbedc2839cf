// libimagevcl-jxl.so: the JPEG XL unit with libjxl, loaded by the first such picture.
#include "platform/codec/JxlFormat.h"
#include "platform/codec/LazyFormat.h"

extern "C" __attribute__((visibility("default"))) const platform::codec::FormatDecoder*
imagevcl_format_unit() {
  static const platform::codec::JxlFormat unit;
  return &unit;
}
