#pragma once
// What the frame tests share. An animation's canvas as letters, to compare with what a
// file's frames should compose: rows separated by '/', R G B W for opaque red, green,
// blue and white, '.' where nothing is drawn (transparent, or the background colour
// when the canvas is over one), '?' for anything else. And one loop of a source's
// frames as those letters, with their delays and loop ends.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/codec/Decoder.h"
#include "platform/codec/FrameSource.h"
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

inline platform::codec::DecodeOptions Over(std::optional<uint32_t> background) {
  platform::codec::DecodeOptions options;
  options.background = background;
  return options;
}

struct Played {
  std::vector<std::string> canvases;
  std::vector<int> delays;
  std::vector<bool> ends;
};

// Each canvas goes back to the source once read, as the player gives it back.
inline Played PlayLoop(platform::codec::FrameSource& frames, std::optional<uint32_t> background) {
  Played played;
  while (std::optional<platform::codec::AnimationFrame> frame = frames.Next()) {
    played.canvases.push_back(CanvasLetters(frame->canvas, background));
    played.delays.push_back(frame->delayMs);
    played.ends.push_back(frame->endsLoop);
    frames.Spare()->Give(std::move(frame->canvas));
  }
  return played;
}

}  // namespace codec_test
