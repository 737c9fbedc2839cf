#pragma once
// Decoded pixels in memory as the screen takes them: one 32-bit word a pixel,
// 0xAARRGGBB in the machine's byte order, premultiplied by alpha, rows top to bottom
// `Stride()` words apart. The memory is one malloc'd block, 64-byte aligned, that can
// be handed over whole (a picture wraps it without a copy).

#include <cstddef>
#include <cstdint>

namespace platform::codec {

class PixelBuffer {
 public:
  PixelBuffer() = default;
  // Empty when a side is not positive or there is no memory for it.
  static PixelBuffer Allocate(int width, int height);
  // The same with at least `minBytes` behind Data(), for a decoder that stages its
  // input in the block before the pixels overwrite it.
  static PixelBuffer Allocate(int width, int height, size_t minBytes);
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
  size_t ByteSize() const { return stride_ * static_cast<size_t>(height_) * 4; }

  // The caller owns the memory from now on and frees it with std::free.
  uint32_t* Release();

 private:
  uint32_t* data_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  size_t stride_ = 0;
};

// Premultiplied pixels put over an opaque background colour (0x00RRGGBB): every pixel
// comes out opaque. In place.
void ComposeOver(uint32_t* pixels, size_t count, uint32_t background);
void ComposeOver(PixelBuffer& pixels, uint32_t background);

// Straight (not premultiplied) 0xAARRGGBB to premultiplied, rounding as x * a / 255.
uint32_t Premultiply(uint32_t argb);

}  // namespace platform::codec
