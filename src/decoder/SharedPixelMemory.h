#pragma once
// The decoder program's picture memory: every block a memory file (memfd) of its own,
// mapped here, so that the answer hands the viewer the file the unit wrote the pixels
// into, with no copy on either side.

#include "platform/codec/PixelBuffer.h"

namespace decoder {

class SharedPixelMemory {
 public:
  // What PixelBuffer::UseMemory takes.
  static const platform::codec::PixelBuffer::Memory& Memory();
  // The memory file behind `block` (as the memory gave it), -1 when it is not one of
  // its blocks.
  static int FileOf(const void* block);
};

}  // namespace decoder
