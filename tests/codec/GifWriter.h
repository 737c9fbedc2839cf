#pragma once
// Animated GIFs written for the tests, with every field a frame can set: its rectangle
// (anywhere, also past the canvas), its own colour table, transparent index, disposal,
// delay and interlacing, and the loop extension. The image data is LZW coded as an
// encoder does (codes of growing width, a clear code when the table is full).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace codec_test {

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // width x height, rows top to bottom
  int delayCs = 10;              // hundredths of a second
  int disposal = 0;              // 0, 1 leave; 2 to background; 3 to previous
  int transparent = -1;          // the index left transparent, if any
  bool interlaced = false;
  bool control = true;               // preceded by a graphic control extension
  std::vector<uint32_t> localTable;  // 0xRRGGBB; empty: the global table
};

struct GifAnimation {
  int width = 0, height = 0;
  std::vector<uint32_t> globalTable;  // 0xRRGGBB, a power of two entries from 2 to 256
  std::optional<int> loops;           // the NETSCAPE2.0 count; none: no extension
  std::vector<GifFrame> frames;
};

std::string WriteGif(const GifAnimation& gif);

// A frame of one colour index over the rectangle.
GifFrame SolidFrame(int left, int top, int width, int height, uint8_t index, int disposal = 0,
                    int delayCs = 10);

}  // namespace codec_test
