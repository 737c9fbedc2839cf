#pragma once
// The canvas of an animation's frame that is no longer shown, given back by whoever
// showed it, for the next frame to be written into. Memory fresh from the system is
// cleared by the kernel as it is first written, which for a large canvas costs about as
// much as composing the frame, on every frame; a canvas given back has its pages
// already. One is kept at a time: a canvas given back takes the place of the one kept
// before, which goes back to the system.
//
// Shared between the frames' source and the pictures made of its canvases, which may
// outlive it; any thread may give or take.

#include <mutex>

#include "platform/codec/PixelBuffer.h"

namespace platform::codec {

class SpareCanvas {
 public:
  void Give(PixelBuffer canvas);
  // The canvas given back when it has these sides, holding whatever frame it showed;
  // else a new one (empty when there is no memory).
  PixelBuffer Take(int width, int height);
  // Whether one is kept now.
  bool Holds() const;

 private:
  mutable std::mutex mutex_;
  PixelBuffer kept_;
};

}  // namespace platform::codec
