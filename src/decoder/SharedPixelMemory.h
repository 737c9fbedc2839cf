#pragma once
// The decoder program's picture memory: every block a memory file (memfd) of its own,
// mapped here, so that the answer hands the viewer the file the unit wrote the pixels
// into, with no copy on either side.
//
// A memory file's pages are taken and cleared by the kernel as they are first made,
// which for a picture of tens of MB costs about as much as a fast decode. So a large
// block is made in a file that already has its pages where there is one: a file the
// viewer sent back beside a request (Keep), or one of this program's own blocks that was
// freed without being sent. One is kept at a time, the last given, and a block takes it
// when it holds the block and is not more than twice its size. A block sent to the
// viewer (HandOver) is never kept: the viewer reads it from then on, and only it may
// give it back.

#include <cstdint>

#include "platform/codec/PixelBuffer.h"
#include "platform/process/UniqueFd.h"

namespace decoder {

class SharedPixelMemory {
 public:
  // What PixelBuffer::UseMemory takes.
  static const platform::codec::PixelBuffer::Memory& Memory();
  // The memory file behind `block` (as the memory gave it), -1 when it is not one of
  // its blocks.
  static int FileOf(const void* block);
  // The block's file is the viewer's from now on: when the block is freed, its file is
  // closed here, not kept for a later block.
  static void HandOver(const void* block);
  // Keeps `file`, a memory file the viewer let go of, that says it holds `bytes`, for a
  // later block, in place of the one kept before; closed when its size is not `bytes`
  // or it is too small to be worth keeping.
  static void Keep(platform::process::UniqueFd file, uint64_t bytes);
  // The size of the file kept now, 0 for none.
  static uint64_t KeptBytes();
};

}  // namespace decoder
