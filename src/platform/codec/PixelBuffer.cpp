#include "platform/codec/PixelBuffer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/codec/SpareBlock.h"

namespace platform::codec {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeBlock = size_t{8} << 20;

static_assert(kHugePage == SpareBlock::kAlign && kHugeBlock == SpareBlock::kSmallest);

void* HeapAllocate(size_t bytes, size_t align) {
  // Where the last large picture stood, when it fits: its pages are in already.
  if (align == kHugePage)
    if (void* spare = SpareBlock::Pictures().Take(bytes)) return spare;
  void* p = std::aligned_alloc(align, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Large blocks go on huge pages where the system offers them: a fresh picture is
  // written once from end to end, and faulting it in 4 KiB at a time costs about a
  // tenth of a PNG decode.
  if (p != nullptr && align == kHugePage) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void HeapFree(void* block, size_t bytes) {
  if (bytes >= kHugeBlock && reinterpret_cast<uintptr_t>(block) % kHugePage == 0)
    SpareBlock::Pictures().Give(block, bytes);
  else
    std::free(block);
}

constexpr PixelBuffer::Memory kHeap = {HeapAllocate, HeapFree};
std::atomic<const PixelBuffer::Memory*> memory{&kHeap};

}  // namespace

void PixelBuffer::UseMemory(const Memory& m) {
  memory = &m;
}

const PixelBuffer::Memory& PixelBuffer::HeapMemory() {
  return kHeap;
}

const PixelBuffer::Memory& PixelBuffer::MemoryInUse() {
  return *memory.load(std::memory_order_acquire);
}

PixelBuffer PixelBuffer::Allocate(int width, int height) {
  return Allocate(width, height, 0);
}

PixelBuffer PixelBuffer::Allocate(int width, int height, size_t minBytes) {
  PixelBuffer b;
  if (width <= 0 || height <= 0) return b;
  // Rows start on 16-byte boundaries, so vector code may load whole rows aligned.
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  if (stride > std::numeric_limits<size_t>::max() / 4 / static_cast<size_t>(height)) return b;
  size_t bytes = stride * static_cast<size_t>(height) * 4;
  if (minBytes > bytes) bytes = minBytes;
  if (bytes > std::numeric_limits<size_t>::max() - kHugePage) return b;
  const size_t align = bytes >= kHugeBlock ? kHugePage : 64;
  bytes = (bytes + align - 1) & ~(align - 1);
  const Memory& from = *memory.load(std::memory_order_acquire);
  void* p = from.allocate(bytes, align);
  if (p == nullptr) return b;
  return Adopt(static_cast<uint32_t*>(p), bytes, width, height, stride, from.free);
}

PixelBuffer PixelBuffer::Adopt(uint32_t* block, size_t blockBytes, int width, int height,
                               size_t stride, FreeBlock free) {
  PixelBuffer b;
  b.data_ = block;
  b.width_ = width;
  b.height_ = height;
  b.stride_ = stride;
  b.blockBytes_ = blockBytes;
  b.free_ = free;
  return b;
}

void PixelBuffer::Free() {
  if (data_ != nullptr) free_(data_, blockBytes_);
  data_ = nullptr;
}

PixelBuffer::~PixelBuffer() {
  Free();
}

PixelBuffer::PixelBuffer(PixelBuffer&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      width_(std::exchange(o.width_, 0)),
      height_(std::exchange(o.height_, 0)),
      stride_(std::exchange(o.stride_, 0)),
      blockBytes_(std::exchange(o.blockBytes_, 0)),
      free_(std::exchange(o.free_, nullptr)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& o) noexcept {
  if (this != &o) {
    Free();
    data_ = std::exchange(o.data_, nullptr);
    width_ = std::exchange(o.width_, 0);
    height_ = std::exchange(o.height_, 0);
    stride_ = std::exchange(o.stride_, 0);
    blockBytes_ = std::exchange(o.blockBytes_, 0);
    free_ = std::exchange(o.free_, nullptr);
  }
  return *this;
}

namespace {
// x * a / 255, rounded, for bytes.
inline uint32_t MulDiv255(uint32_t x, uint32_t a) {
  const uint32_t t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}
}  // namespace

uint32_t Premultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  return (a << 24) | (MulDiv255((argb >> 16) & 0xFF, a) << 16) |
         (MulDiv255((argb >> 8) & 0xFF, a) << 8) | MulDiv255(argb & 0xFF, a);
}

void ComposeOver(uint32_t* px, size_t count, uint32_t background) {
  const uint32_t br = (background >> 16) & 0xFF, bg = (background >> 8) & 0xFF,
                 bb = background & 0xFF;
  constexpr size_t kRun = 16;
  for (size_t i = 0; i < count; ++i) {
    // Most pictures are opaque throughout: whole runs of opaque pixels are passed over
    // at once, in a loop the compiler makes vector code of.
    while (i + kRun <= count) {
      uint32_t all = 0xFFFFFFFFu;
      for (size_t k = 0; k < kRun; ++k) all &= px[i + k];
      if (all >> 24 != 255) break;
      i += kRun;
    }
    if (i == count) break;
    const uint32_t p = px[i];
    const uint32_t a = p >> 24;
    if (a == 255) continue;
    const uint32_t k = 255 - a;
    const uint32_t r = ((p >> 16) & 0xFF) + MulDiv255(br, k);
    const uint32_t g = ((p >> 8) & 0xFF) + MulDiv255(bg, k);
    const uint32_t b = (p & 0xFF) + MulDiv255(bb, k);
    px[i] =
        0xFF000000u | (r > 255 ? 255 : r) << 16 | (g > 255 ? 255 : g) << 8 | (b > 255 ? 255 : b);
  }
}

void ComposeOver(PixelBuffer& pixels, uint32_t background) {
  for (int y = 0; y < pixels.Height(); ++y)
    ComposeOver(pixels.Row(y), static_cast<size_t>(pixels.Width()), background);
}

}  // namespace platform::codec
