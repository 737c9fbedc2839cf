#pragma once
// The last large pixel block a picture gave back, kept for the next picture instead of
// going back to the system. A block fresh from the system is cleared by the kernel as
// it is first written; for a picture of tens of MB that costs as much as decoding it,
// and unevenly: from a few milliseconds when the kernel has huge pages ready to ten
// times that when it must first find or back them, on the same machine from one load to
// the next. Stepping through pictures gives one back and takes the next of about its
// size, so the next is written where the last one stood, with no page cleared.
//
// One block at a time: a block given back takes the place of the one kept before,
// which goes back to the system. While kept, its pages are the kernel's to reclaim
// (MADV_FREE) under memory pressure, without writing them anywhere; a block whose pages
// were reclaimed comes back cleared, and costs what a fresh one does. Its contents are
// whatever the last picture left there: the decoders write every pixel they give.
//
// Blocks are the heap's (aligned_alloc), 2 MiB aligned; any thread may take or give.

#include <cstddef>
#include <mutex>

namespace platform::codec {

class SpareBlock {
 public:
  // Blocks smaller than this are the heap's to recycle: it keeps them itself.
  static constexpr size_t kSmallest = size_t{8} << 20;
  static constexpr size_t kAlign = size_t{2} << 20;

  // The one the heap's pixel memory keeps (PixelBuffer::HeapMemory).
  static SpareBlock& Pictures();

  SpareBlock() = default;
  ~SpareBlock();  // the kept block goes back to the system
  SpareBlock(const SpareBlock&) = delete;
  SpareBlock& operator=(const SpareBlock&) = delete;

  // The kept block when it holds `bytes` and is not more than twice that (a much larger
  // one would stand idle behind a small picture for as long as that is shown); it is no
  // longer kept. Null otherwise, and the kept block stays.
  void* Take(size_t bytes);
  // Keeps a block of the heap's, 2 MiB aligned, of `bytes` or more, in place of the one
  // kept before; blocks smaller than kSmallest go back to the heap at once.
  void Give(void* block, size_t bytes);
  // What is kept now: its size in bytes, 0 for none.
  size_t KeptBytes() const;
  // The kept block goes back to the system.
  void Release();

 private:
  mutable std::mutex mutex_;
  void* kept_ = nullptr;
  size_t bytes_ = 0;
};

}  // namespace platform::codec
