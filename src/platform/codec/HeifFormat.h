#pragma once
// HEIC and the rest of the HEIF family (HEVC and AV1 coded images) through libheif; AVIF
// files go to the AVIF unit (AvifFormat.h).
//
// The primary image is the picture, with the file's rotation, mirroring and crop
// (irot, imir, clap) applied; an EXIF orientation inside a HEIF file is not applied
// again, since the HEIF boxes are the ones that count and cameras write both.
// Frames: a sequence's frames (its picture track's samples, HeifSequence.h); else the
// number of top-level images (image collections, bursts), at least 1.
// Alpha planes come out premultiplied, or composited over the background; 10- and
// 12-bit pictures are reduced to 8 bits.
//
// What counts against the picture's limit, from the primary image's handle before it
// is decoded: the most the decode holds at once, of the coded planes (the decoder's and
// libheif's copy, or a turned copy), the interleaved RGB(A) converted from them and our
// words (see MemoryNeeded). libheif's own limit on a side refuses, while the boxes are
// read, a side the limit could never allow.

#include "platform/codec/Decoder.h"

namespace platform::codec {

class HeifFormat final : public FormatDecoder {
 public:
  std::optional<Picture> Decode(std::span<const uint8_t> body,
                                const DecodeOptions& options) const override;
  // A sequence's frames, coded in HEVC (HeifFrames.h).
  std::unique_ptr<FrameSource> OpenFrames(std::string body,
                                          const DecodeOptions& options) const override;
};

}  // namespace platform::codec
