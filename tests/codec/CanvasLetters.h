#pragma once
// An animation's canvas as letters, for the frame tests to compare with what a file's
// frames should compose: rows separated by '/', R G B W for opaque red, green, blue and
// white, '.' where nothing is drawn (transparent, or the background colour when the
// canvas is over one), '?' for anything else.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/codec/PixelBuffer.h"

namespace codec_test {

inline std::string CanvasLetters(const platform::codec::PixelBuffer& canvas,
                                 std::optional<uint32_t> background) {
  const uint32_t clear = background ? 0xFF000000u | *background : 0u;
  std::string out;
  for (int y = 0; y < canvas.Height(); ++y) {
    if (y > 0) out += '/';
    for (int x = 0; x < canvas.Width(); ++x) {
      const uint32_t word = canvas.Row(y)[x];
      out += word == clear        ? '.'
             : word == 0xFFFF0000 ? 'R'
             : word == 0xFF00FF00 ? 'G'
             : word == 0xFF0000FF ? 'B'
             : word == 0xFFFFFFFF ? 'W'
                                  : '?';
    }
  }
  return out;
}

}  // namespace codec_test
