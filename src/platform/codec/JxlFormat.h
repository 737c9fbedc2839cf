#pragma once
// JPEG XL (bare codestreams and the ISO container) through libjxl.
//
// The picture is the first displayed frame, in the orientation the file gives
// (libjxl applies it), with 16-bit and float samples reduced to 8 bits; XYB-coded
// (lossy) pictures are asked for in sRGB. Alpha comes out premultiplied, or
// composited over the background. Frames: for an animation, the number of displayed
// frames (zero-duration layers merged into the frame they build, as libjxl shows
// them); 1 for a still picture. A body past 64 KiB decodes on libjxl's thread runner,
// a worker for each processor the process may run on (8 at most), whose workers also
// turn libjxl's rows into the picture's words.
//
// What counts against the picture's limit: the output, every allocation libjxl makes
// through its memory manager (counted as it is made; one past the limit fails the
// decode), and, since libjxl 0.7 allocates its images on its own, those as estimated
// from the basic info (2 bytes a pixel for each channel), taken before any pixel is
// decoded.

#include "platform/codec/Decoder.h"

namespace platform::codec {

class JxlFormat final : public FormatDecoder {
 public:
  std::optional<Picture> Decode(std::span<const uint8_t> body,
                                const DecodeOptions& options) const override;
  // An animation's frames (JxlFrames.h).
  std::unique_ptr<FrameSource> OpenFrames(std::string body,
                                          const DecodeOptions& options) const override;
};

}  // namespace platform::codec
