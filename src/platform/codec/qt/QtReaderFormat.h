#pragma once
// Every format Qt's image readers and the installed image format plug-ins decode
// (JPEG, GIF, BMP, WebP, TIFF, ICO, ...), as one format unit. PNG is not taken:
// our own PNG unit decodes it.
//
// The first frame, page or image is the picture, turned as its EXIF orientation says
// where the reader knows it (JPEG, TIFF); frames are the reader's image count, at
// least 1. Safe on any thread: every decode has its own reader.
//
// What counts against the picture's limit, from the header before the body goes to Qt
// (Qt's own limit covers the image it allocates, nothing else): Qt's image in the form
// the reader announces, the copy into PixelBuffer words (none where a JPEG is written
// straight into them), a turned copy where the reader turns the picture, and what the
// reader's library allocates besides, as its header tells:
// - JPEG: for a progressive or multi-scan picture, libjpeg's whole-image coefficient
//   buffer (every component's blocks, 128 bytes each, rounded to its sampling); for
//   any, a few rows of samples.
// - WebP: Qt's copy of the body; a lossless picture's whole ARGB buffer in libwebp, a
//   lossy one's alpha plane (and the lossless decode of it); for an animation, Qt's
//   canvas besides the first frame.
// - GIF: Qt's canvas is the screen (where it believes it), and a frame to be restored
//   is copied aside as it is drawn.
// - TIFF: libtiff's buffer of one decoded strip or tile (every sample's, for separate
//   planes) and the compressed data it reads (at most the body).
// - the others: the image alone.
// A picture whose reader tells no size before it decodes is held to Qt's limit while it
// decodes, and to this count before it is copied.

#include "platform/codec/Decoder.h"

namespace platform::codec {

class QtReaderFormat final : public FormatDecoder {
 public:
  // Qt picks the reader from the whole body. Nothing for PNG bodies, as for any body
  // Qt cannot decode.
  std::optional<Picture> Decode(std::span<const uint8_t> body,
                                const DecodeOptions& options) const override;

  // What Decode does, PNG included: a reference for tests of other units.
  static std::optional<Picture> DecodeAnyFormat(std::span<const uint8_t> body,
                                                const DecodeOptions& options);

  // The one instance, registered with the format registry for the table's rows of
  // the Qt readers on the first call; later calls do nothing more.
  static void Register();
};

}  // namespace platform::codec
