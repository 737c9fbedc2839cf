#pragma once
// What the colour tests measure with: profiles made by Little CMS (the wide gamuts, a
// grey one, one with red and green swapped), Little CMS's own transform of a picture's
// raw words, and the CIEDE2000 difference between two pictures.

#include <cstdint>
#include <string>
#include <vector>

#include "TestPictures.h"
#include "platform/codec/PixelBuffer.h"

namespace codec_test {

// An ICC profile by name: "srgb", "adobe-rgb", "prophoto", "display-p3", "grey-2.2" (a
// grey profile), "swapped" (sRGB's with red and green primaries swapped), "v4-lut" (a
// version 4 profile whose transform is a LUT, not a matrix), "bt2020-linear" (BT.2020's
// primaries, linear light) and "grey-linear".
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

// The largest channel error of `got` (opaque, over `background`) against `straight`
// colours with the alpha of `alphaOf` put over the same background.
int ErrorOver(const platform::codec::PixelBuffer& got, const platform::codec::PixelBuffer& straight,
              const SourcePicture& alphaOf, uint32_t background);
// Checks a decoded ladder of PQ grey code values 64, 128, 148 and 192, four pixels each
// in row 1: tone-mapped into the display's range (dark but not black, grey, light but
// not clipped, white), not shown as raw levels.
void ExpectToneMappedPqLadder(const platform::codec::PixelBuffer& pixels);

// A smooth dark gradient in linear light, in tints of grey and colour (grey alone for one
// channel): `channels` 16-bit samples a pixel (the fourth, alpha, opaque) carrying `bits`
// bits, as a picture of that depth holds them widened to 16. Reduced to 8 bits, a linear
// gradient this dark has a few levels, which sRGB's curve spreads apart: bands.
std::vector<uint16_t> DarkGradient(int width, int height, int channels, int bits);

// The samples as a 16-bit PNG (grey, RGB or RGBA) in the tests' folder as NAME.png, with
// `profile` in its iCCP chunk unless empty; gives the path.
std::string WriteDeepPng(const std::vector<uint16_t>& samples, int width, int height, int channels,
                         const std::string& name, const std::vector<uint8_t>& profile);

// Little CMS's transform of 16-bit samples (grey, RGB or RGBA, alpha dropped) from
// `source` to opaque sRGB words.
platform::codec::PixelBuffer LcmsTransform16(const std::vector<uint16_t>& samples, int width,
                                             int height, int channels,
                                             const std::vector<uint8_t>& source);

// Checks that `got` is Little CMS's transform of the 16-bit `samples` from `profile` to
// sRGB, within one level and a CIEDE2000 of 0.2 on average, and far nearer than the same
// samples converted after their reduction to 8 bits are (the case shows that fault).
// Records the figures as the test's property "deltaE".
void ExpectConvertedBeforeReduction(const platform::codec::PixelBuffer& got,
                                    const std::vector<uint16_t>& samples, int channels,
                                    const std::vector<uint8_t>& profile);

struct DeltaE {
  double mean = 0, p99 = 0;
};
// Checks that `got` is Little CMS's transform of `raw` from `profile` to sRGB, within a
// CIEDE2000 of 1 on average and 3 at the 99th percentile, and that `raw` is not that
// already (a mean above 2): the case shows a conversion.
void ExpectLikeLittleCms(const platform::codec::PixelBuffer& got,
                         const platform::codec::PixelBuffer& raw,
                         const std::vector<uint8_t>& profile);

// CIEDE2000 between two pictures of opaque sRGB words, pixel by pixel; a huge figure
// when the sizes differ.
DeltaE DeltaE2000(const platform::codec::PixelBuffer& got,
                  const platform::codec::PixelBuffer& want);

}  // namespace codec_test
