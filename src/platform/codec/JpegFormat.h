#pragma once
// JPEG through libjpeg-turbo, in the program's own process.
//
// Every kind libjpeg reads: baseline and progressive, Huffman or arithmetic coded,
// any sampling, grey, RGB, YCbCr, and Adobe's CMYK and YCCK (turned to RGB here). The
// rows are written straight into the picture's words, opaque, turned as the EXIF
// orientation says; the samples are libjpeg's own (its accurate integer IDCT and
// smooth upsampling, as djpeg decodes by default).
//
// What counts against the picture's limit: the pixels, libjpeg's rows, and for a
// picture in several scans its coefficient buffer of the whole picture, all taken
// from the frame header before a pixel is decoded; libjpeg's own buffers are held to
// what is left. A body that ends early, or that data after the picture's end cuts into,
// decodes to nothing. The decode stops where it stands once the load is given up.
//
// While a progressive body arrives, its scans are shown as each completes: a second,
// suspending decode over the bytes so far, reduced to the size the picture is first
// shown within, its samples as stored (no colour profile, upright pictures only). The
// picture itself is still decoded whole at the body's end.

#include "platform/codec/Decoder.h"

namespace platform::codec {

class JpegFormat final : public FormatDecoder {
 public:
  std::optional<Picture> Decode(std::span<const uint8_t> body,
                                const DecodeOptions& options) const override;
  std::unique_ptr<StreamDecoder> WatchArrival(const DecodeOptions& options) const override;
};

}  // namespace platform::codec
