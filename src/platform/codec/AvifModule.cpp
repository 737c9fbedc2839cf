// libimagevcl-avif.so: the AVIF unit with libavif and dav1d, loaded by the first AVIF.
#include "platform/codec/AvifFormat.h"
#include "platform/codec/FormatModule.h"

IMAGEVCL_FORMAT_MODULE(platform::codec::AvifFormat);
