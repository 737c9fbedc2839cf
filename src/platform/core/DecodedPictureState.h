#pragma once
// Inside the platform layer only: what a decoded picture holds, and the two things
// the loading pipeline asks of the backend.

#include <cstdint>
#include <optional>

#include "platform/Bitmap.h"
#include "platform/PictureDecoder.h"
#include "platform/codec/Decoder.h"

namespace platform {

struct DecodedPicture::State {
  bool decoded = false;
  uint32_t frames = 0;
  int width = 0;
  int height = 0;
  std::optional<uint32_t> background;  // a colour value: what the pixels are already over
  // The first frame; handed over whole by the first draw that can take it.
  mutable Bitmap image;

  void Take(std::optional<codec::Picture> picture);
};

// Defined by the backend: the decoded pixels as a bitmap, sharing their memory (opaque:
// plain 32-bit pixels; else premultiplied alpha). Empty when it cannot take them.
Bitmap PixelsAsBitmap(codec::PixelBuffer pixels, bool opaque);
// Defined by the backend: the toolkit's own readers join the registry of formats,
// once, before the first decode (they decode in the decoder program, with every unit
// but PNG's).
void RegisterToolkitFormats();

}  // namespace platform
