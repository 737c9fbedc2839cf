#pragma once
// Inside the platform layer only: what a decoded picture holds, and the two things
// the loading pipeline asks of the backend.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Bitmap.h"
#include "platform/PictureDecoder.h"
#include "platform/codec/Decoder.h"
#include "platform/codec/FrameSource.h"
#include "platform/core/WholeDecode.h"

namespace platform {

struct DecodedPicture::State {
  bool decoded = false;
  uint32_t frames = 0;
  int width = 0;
  int height = 0;
  std::optional<uint32_t> background;  // a colour value: what the pixels are already over
  // The first frame; handed over whole by the first draw that can take it. While
  // `standIn`, a reduced decode stretched over the picture's own size, and `whole` is
  // decoding the picture itself.
  mutable Bitmap image;
  mutable bool standIn = false;
  mutable std::shared_ptr<WholeDecode> whole;
  // The frames of an animation, from the first, composed over `background`.
  std::unique_ptr<codec::FrameSource> animation;

  void Take(std::optional<codec::Picture> picture);
  // Waits for the whole picture of a stand-in and makes it the image (empty when it
  // failed).
  void TakeWhole() const;
};

// Defined by the backend: the decoded pixels as a bitmap, sharing their memory (opaque:
// plain 32-bit pixels; else premultiplied alpha). Empty when it cannot take them.
Bitmap PixelsAsBitmap(codec::PixelBuffer pixels, bool opaque);
// Defined by the backend: opaque pixels of a reduced decode stretched over a bitmap of
// width x height, painted from them until someone looks at the bitmap's own pixels.
Bitmap StretchedBitmap(codec::PixelBuffer pixels, int width, int height);
// Defined by the backend: the profile of the display the program's windows are on, as the
// window system gives it now; null for none (sRGB). On the toolkit's thread.
codec::DisplayProfile CurrentDisplayProfile();
// Defined by the backend: `call` runs soon on the toolkit's thread; from any thread.
// Without the toolkit's application it does not run.
void RunOnToolkitThread(std::function<void()> call);
// Defined by the backend: the toolkit's own readers join the registry of formats,
// once, before the first decode (they decode in the decoder program, with every unit
// but PNG's).
void RegisterToolkitFormats();

}  // namespace platform
