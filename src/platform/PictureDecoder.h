#pragma once
// A picture decoded from bytes, answering what a load asks of it: whether it
// decoded, its frame count along its first frame dimension, its size (as shown: turned
// as the file's orientation says), and drawing itself with its alpha over what a
// bitmap already holds.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Animation.h"
#include "platform/Bitmap.h"
#include "platform/Control.h"
#include "platform/Geometry.h"
#include "platform/PictureArrival.h"
#include "runtime/Slot.h"

namespace platform {

class DecodedPicture {
 public:
  // The resource at an address (http:, https:, file: or an absolute path) fetched whole
  // and decoded while it arrives, where the format allows (PNG), so that decoding
  // overlaps the transfer. `background` (a colour value, system colours resolved) is
  // the plain colour the picture will be drawn over: its transparent parts are put
  // over it as the rows come, and DrawOver over a bitmap of that colour and size then
  // only hands the pixels over. Never null; a fetch or a decode that fails gives a
  // picture that answers 0 to every query.
  //
  // `shownWithin`, when not 0 x 0, is the area the picture is first shown reduced into
  // (fitted or stretched). A format that decodes at reduced scales then decodes the
  // smallest that covers it, and the first DrawOver gives that, stretched over the
  // picture's own size; the whole picture is decoded afterwards on a thread of its own,
  // OnWhole tells when it is in, and DrawOver then gives it.
  //
  // `arrival`, when given, is told what has come while the load waits.
  static std::unique_ptr<DecodedPicture> Load(const std::string& address, uint32_t background,
                                              Size shownWithin = {},
                                              PictureArrival* arrival = nullptr);
  // The same for bytes in hand; without a background the alpha is kept for DrawOver.
  static std::unique_ptr<DecodedPicture> FromBytes(std::string bytes,
                                                   std::optional<uint32_t> background = {});
  ~DecodedPicture();

  // 1 for every decoded picture (frames of an animation, pages or a single image);
  // 0 when nothing could be decoded.
  int FrameDimensionsCount() const;
  uint32_t FrameCount() const;
  int Width() const;
  int Height() const;
  // Draws the first frame at its own size at (0, 0) over what `target` holds. False
  // when the picture did not decode or memory ran out. A picture loaded over a
  // background is opaque: over anything but that plain colour it covers what was there.
  bool DrawOver(Bitmap& target) const;

  // The frames after the first, played while `shownOn` is shown: null for a picture
  // that is no animation (a still, the pages of a TIFF, the images of an ICO). Once: the
  // frames go with the animation.
  std::unique_ptr<Animation> Play(const Control& shownOn);

  // On this thread, once the whole picture behind a reduced first draw is decoded, or
  // has failed (DrawOver then gives false and the reduced one stays what was drawn).
  Slot<void()> OnWhole;

  static void SetAllocationLimitMB(int mb);  // 1024 unless changed

  struct State;

 private:
  DecodedPicture();
  std::unique_ptr<State> s_;
};

}  // namespace platform
