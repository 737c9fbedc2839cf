// libimagevcl-webp.so: the WebP unit with libwebp, loaded by the first such picture.
#include "platform/codec/FormatModule.h"
#include "platform/codec/WebpFormat.h"

IMAGEVCL_FORMAT_MODULE(platform::codec::WebpFormat);
