#pragma once
// Seed bodies for fuzzing the PNG decoder, made by our own writer: every colour type
// and depth, plain and interlaced, keyed, oriented, animated; and broken ones:
// truncated, bad check values, huge sides, a zip bomb; and pictures that describe their
// colours (profiles good, cut and a bomb, cICP, sRGB, gAMA and cHRM).

#include <cstdint>
#include <string>
#include <vector>

namespace codec_test {

struct PngSeed {
  std::string name;
  std::vector<uint8_t> body;
  bool valid;  // a well-formed picture, which must decode as libpng reads it
};

std::vector<PngSeed> PngSeeds();

}  // namespace codec_test
