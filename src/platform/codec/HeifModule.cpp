// libimagevcl-heif.so: the HEIC unit with libheif and its codecs, loaded by
// the first such picture.
#include "platform/codec/FormatModule.h"
#include "platform/codec/HeifFormat.h"

IMAGEVCL_FORMAT_MODULE(platform::codec::HeifFormat);
