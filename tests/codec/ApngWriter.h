#pragma once
// Animated PNGs written for the tests on our PNG writer: every frame control field
// chosen by the test, the first frame's data as IDAT, the others' as fdAT, or a default
// image of its own as IDAT.

#include <cstdint>
#include <vector>

namespace codec_test {

struct ApngFrame {
  uint32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<uint32_t> pixels;  // straight 0xAARRGGBB, width x height
  uint16_t delayNum = 1, delayDen = 10;
  uint8_t dispose = 0;  // 0 none, 1 to transparent, 2 to previous
  uint8_t blend = 0;    // 0 source, 1 over
};

// With `defaultImage` (the canvas's size), it is the IDAT, before any frame control and
// no frame of the animation, whose frames are all fdAT.
std::vector<uint8_t> WriteApng(uint32_t width, uint32_t height,
                               const std::vector<ApngFrame>& frames, uint32_t plays,
                               const ApngFrame* defaultImage = nullptr);

// A frame of one straight colour over its rectangle.
ApngFrame SolidApngFrame(uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                         uint32_t argb, uint8_t dispose = 0, uint8_t blend = 0);

}  // namespace codec_test
