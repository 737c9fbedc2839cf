#pragma once
// What the colour tests measure with: profiles made by Little CMS (the wide gamuts, a
// grey one, one with red and green swapped), Little CMS's own transform of a picture's
// raw words, and the CIEDE2000 difference between two pictures.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/codec/PixelBuffer.h"

namespace codec_test {

// An ICC profile by name: "srgb", "adobe-rgb", "prophoto", "display-p3", "grey-2.2" (a
// grey profile), "swapped" (sRGB's with red and green primaries swapped), "v4-lut" (a
// version 4 profile whose transform is a LUT, not a matrix).
std::vector<uint8_t> ProfileBytes(const std::string& name);
// Writes it into the tests' folder as NAME.icc and gives the path.
std::string WriteProfile(const std::string& name);

// Little CMS's transform of opaque words from `source` to `display` (empty: sRGB),
// perceptual with black point compensation.
platform::codec::PixelBuffer LcmsTransform(const platform::codec::PixelBuffer& words,
                                           const std::vector<uint8_t>& source,
                                           const std::vector<uint8_t>& display = {});

// The same for C, M, Y, K bytes (`inverted`: 255 no ink, as Adobe's files store them),
// into opaque sRGB words.
platform::codec::PixelBuffer LcmsTransformCmyk(const std::vector<uint8_t>& inks, int width,
                                               int height, const std::vector<uint8_t>& source,
                                               bool inverted);
// The CMYK profile the program uses for CMYK pictures that name none; empty where it is
// not installed.
std::vector<uint8_t> DefaultCmykProfile();

struct DeltaE {
  double mean = 0, p99 = 0;
};
// CIEDE2000 between two pictures of opaque sRGB words, pixel by pixel; a huge figure
// when the sizes differ.
DeltaE DeltaE2000(const platform::codec::PixelBuffer& got,
                  const platform::codec::PixelBuffer& want);

}  // namespace codec_test
