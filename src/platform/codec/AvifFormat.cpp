#include "platform/codec/AvifFormat.h"

#include <algorithm>

#include "platform/codec/AvifFrames.h"
#include "platform/codec/AvifImageWords.h"
#include "platform/codec/Orientation.h"

namespace platform::codec {

std::optional<Picture> AvifFormat::Decode(std::span<const uint8_t> body,
                                          const DecodeOptions& options) const {
  if (body.empty() || options.maxPixelBytes <= 0) return std::nullopt;
  try {
    avif::DecoderPtr decoder = avif::ParsedDecoder(body, threads_, options);
    if (!decoder) return std::nullopt;
    avifDecoder* d = decoder.get();
    // What the header says, checked against the limit before any pixel is decoded.
    const std::optional<avif::FrameShape> shape = avif::ShapeOf(*d, options);
    if (!shape) return std::nullopt;
    const uint32_t frames = d->imageCount > 0 ? static_cast<uint32_t>(d->imageCount) : 1u;
    // dav1d is held to the pixels counted: a payload larger than its header is refused
    // before its frame is allocated.
    d->imageSizeLimit = std::max<uint32_t>(1, shape->codedWidth * shape->codedHeight);
    if (avifDecoderReset(d) != AVIF_RESULT_OK || avifDecoderNextImage(d) != AVIF_RESULT_OK ||
        !avif::OfShape(*d->image, *shape))
      return std::nullopt;
    Picture picture;
    picture.pixels = PixelBuffer::Allocate(static_cast<int>(shape->crop.width),
                                           static_cast<int>(shape->crop.height));
    if (picture.pixels.Empty() ||
        !avif::FrameWords(*d->image, *shape, options, picture.pixels, [&] { decoder.reset(); }))
      return std::nullopt;
    decoder.reset();
    if (shape->orientation != 1) {
      picture.pixels = Orient(std::move(picture.pixels), shape->orientation);
      if (picture.pixels.Empty()) return std::nullopt;
    }
    picture.frames = frames;
    return picture;
  } catch (...) {
    // Out of memory inside the library: a picture that did not decode.
    return std::nullopt;
  }
}

std::unique_ptr<FrameSource> AvifFormat::OpenFrames(std::string body,
                                                    const DecodeOptions& options) const {
  try {
    return AvifFrames::Open(std::move(body), threads_, options);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace platform::codec
