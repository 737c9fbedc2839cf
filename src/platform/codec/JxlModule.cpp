// libimagevcl-jxl.so: the JPEG XL unit with libjxl, loaded by the first such picture.
#include "platform/codec/FormatModule.h"
#include "platform/codec/JxlFormat.h"

IMAGEVCL_FORMAT_MODULE(platform::codec::JxlFormat);
