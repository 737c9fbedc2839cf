#pragma once
// What the colr boxes of a HEIF or AVIF file say of its colours: an ICC profile (prof or
// rICC), which counts over coded primaries and transfer (nclx) when a file has both;
// the matrix and range of nclx are the YUV conversion's, not ours.

#include <cstdint>
#include <span>

#include "platform/codec/ColorConversion.h"

namespace platform::codec {

// `icc` empty: none. `primaries` and `transfer` as H.273 numbers them, 0 or 2 for none
// or unspecified. A grey profile on a picture that is not grey (`grey` false) is
// skipped, as colour data that does not fit. sRGB's own code points, and none, give the
// description of a picture that says sRGB or nothing: no conversion on an sRGB display.
ColorDescription DescribeColr(std::span<const uint8_t> icc, uint32_t primaries, uint32_t transfer,
                              bool grey);

}  // namespace platform::codec
