// libimagevcl-jpeg.so: the JPEG unit with libjpeg-turbo, loaded by the first such picture.
#include "platform/codec/FormatModule.h"
#include "platform/codec/JpegFormat.h"

IMAGEVCL_FORMAT_MODULE(platform::codec::JpegFormat);
