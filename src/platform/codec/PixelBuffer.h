#pragma once
// Decoded pixels in memory as the screen takes them: one 32-bit word a pixel,
// 0xAARRGGBB in the machine's byte order, premultiplied by alpha, rows top to bottom
// `Stride()` words apart. The memory is one block, 64-byte aligned, that the buffer
// frees as it came: from the heap unless the program says otherwise (UseMemory), or
// adopted from elsewhere (Adopt) with its own way back. A picture takes the buffer
// over whole and wraps its memory without a copy.

#include <cstddef>
#include <cstdint>

namespace platform::codec {

class PixelBuffer {
 public:
  // How a block is given back: `block` and `bytes` as the buffer was given them.
  using FreeBlock = void (*)(void* block, size_t bytes);
  // Where Allocate takes its blocks from.
  struct Memory {
    // At least `bytes`, aligned to `align` (a power of two: 64, or 2 MiB for a block
    // large enough for huge pages, where a page's alignment will do when the memory
    // has no huge pages); null when there is none.
    void* (*allocate)(size_t bytes, size_t align);
    FreeBlock free;
  };
  // From now on Allocate takes its blocks from `memory`, which must last as long as
  // the process; set before the first Allocate (the decoder program puts its pictures
  // in memory it can hand to the viewer). Blocks already given keep their own way back.
  static void UseMemory(const Memory& memory);
  // The heap's blocks (aligned_alloc, free): what Allocate takes until told otherwise.
  // The last large block given back is kept for the next large picture (SpareBlock.h).
  static const Memory& HeapMemory();
  // What Allocate takes its blocks from now.
  static const Memory& MemoryInUse();

  PixelBuffer() = default;
  // Empty when a side is not positive or there is no memory for it.
  static PixelBuffer Allocate(int width, int height);
  // The same with at least `minBytes` behind Data(), for a decoder that stages its
  // input in the block before the pixels overwrite it.
  static PixelBuffer Allocate(int width, int height, size_t minBytes);
  // Pixels made elsewhere: `block` of `blockBytes` holds `stride` x `height` words,
  // and goes back through `free(block, blockBytes)` when the buffer ends. The caller
  // has checked the sides against the block.
  static PixelBuffer Adopt(uint32_t* block, size_t blockBytes, int width, int height, size_t stride,
                           FreeBlock free);
  ~PixelBuffer();
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  bool Empty() const { return data_ == nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t Stride() const { return stride_; }  // in pixels
  uint32_t* Row(int y) { return data_ + static_cast<size_t>(y) * stride_; }
  const uint32_t* Row(int y) const { return data_ + static_cast<size_t>(y) * stride_; }
  uint32_t* Data() { return data_; }
  const uint32_t* Data() const { return data_; }
  size_t ByteSize() const { return stride_ * static_cast<size_t>(height_) * 4; }
  // The whole block behind Data(), which may be longer than ByteSize().
  size_t BlockBytes() const { return blockBytes_; }

 private:
  void Free();

  uint32_t* data_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  size_t stride_ = 0;
  size_t blockBytes_ = 0;
  FreeBlock free_ = nullptr;
};

// Premultiplied pixels put over an opaque background colour (0x00RRGGBB): every pixel
// comes out opaque. In place.
void ComposeOver(uint32_t* pixels, size_t count, uint32_t background);
void ComposeOver(PixelBuffer& pixels, uint32_t background);

// Straight (not premultiplied) 0xAARRGGBB to premultiplied, rounding as x * a / 255.
uint32_t Premultiply(uint32_t argb);

}  // namespace platform::codec
