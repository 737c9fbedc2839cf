#pragma once
// Every format Qt's image readers and the installed image format plug-ins decode
// (JPEG, GIF, BMP, WebP, TIFF, ICO, TGA, ...), as one format unit. PNG is not taken:
// our own PNG unit decodes it.
//
// The first frame, page or image is the picture, turned as its EXIF orientation says
// where the reader knows it (JPEG, TIFF); frames are the reader's image count, at
// least 1. Safe on any thread: every decode has its own reader.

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
