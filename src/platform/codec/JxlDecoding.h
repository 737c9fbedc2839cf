#pragma once
// What the JPEG XL unit and an animation's frames share of their decoding with libjxl:
// the memory manager that counts libjxl's allocations against the limit, the pixel
// formats asked for, the colours the decoded pixels are in, and the turn of libjxl's
// rows into the picture's words.

#include <jxl/decode.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/codec/ColorConversion.h"
#include "platform/codec/Decoder.h"

namespace platform::codec::jxl {

// Below this a body decodes in about the time worker threads take to start.
inline constexpr size_t kThreadedFromBytes = size_t{64} << 10;

// RGBA bytes, rows padded to 16 bytes: exactly a PixelBuffer's row stride, so the
// decoder writes straight into the buffer and the words are put right in place.
inline constexpr JxlPixelFormat kRgbaBytes = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 16};

// 16-bit samples, for pictures deeper than 8 bits whose colours are converted before
// their reduction (DeepRows.h); the channels are set for each picture.
inline constexpr JxlPixelFormat kDeepSamples = {4, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};

// The rows the runner's threads turn into words at a time.
inline constexpr int kBandRows = 16;

class CountingMemory;

// The runner's workers: one for each processor this process may run on, 8 at most.
size_t RunnerThreads();
JxlColorEncoding Srgb(bool gray);
// The picture's colours as the decoded pixels are in them.
ColorDescription DataColours(const JxlDecoder* dec);
// What libjxl allocates outside its memory manager for a picture of these sides.
uint64_t LibraryPlaneBytes(const JxlBasicInfo& info);
// The displayed frames, counted from the start with only the frame headers read.
uint32_t CountFrames(JxlDecoder* dec, std::span<const uint8_t> body);
// Asks libjxl, at its colour encoding, for the colours the pixels are to come out in:
// only XYB-coded pictures take a preferred profile; the others keep theirs. libjxl turns
// XYB exactly into any coded description, so a picture keeps its own where it has one
// (wide gamuts and PQ whole, converted to the display's here). One with an ICC profile,
// which libjxl cannot convert to without a colour engine, comes out as sRGB; on a display
// of its own, with BT.2020's primaries, so that colours past sRGB's reach it.
void SetWantedColours(JxlDecoder* dec, const JxlBasicInfo& info, const DecodeOptions& options);

// How the pixels come out of libjxl and are turned into words.
struct OutputColours {
  std::shared_ptr<const ColorConversion> conversion;
  // For a deeper picture whose colours are converted: libjxl's 16-bit samples, and
  // their format.
  std::unique_ptr<uint16_t[]> deep;
  JxlPixelFormat deepFormat = kDeepSamples;
  size_t deepSamples = 0;
};
// After SetWantedColours. Alpha is applied after the conversion (StraightRows.h). More
// than 8 bits are converted from 16-bit samples where `memory` leaves room for them.
OutputColours ColoursOut(JxlDecoder* dec, const JxlBasicInfo& info, const DecodeOptions& options,
                         CountingMemory& memory);
// Where libjxl writes the frame it asks a buffer for: the deep samples, or `pixels`
// itself. False when it would write past them.
bool SetOutBuffer(JxlDecoder* dec, OutputColours& out, PixelBuffer& pixels);

// The RGBA bytes libjxl wrote (or its 16-bit `deep` samples) turned into words.
bool RgbaToWords(PixelBuffer& pixels, bool alpha, const ColorConversion* conversion,
                 const uint16_t* deep, const DecodeOptions& options, void* runner);

// The allocations libjxl makes through its memory manager, counted against what the
// limit leaves: one past it fails (libjxl then fails the decode), and what libjxl
// allocates on its own is taken from the count as estimated before the pixels are
// decoded. Thread-safe: the runner's workers allocate too.
class CountingMemory {
 public:
  explicit CountingMemory(const DecodeOptions& options)
      : left_(options.maxPixelBytes > 0 ? static_cast<uint64_t>(options.maxPixelBytes) : 0) {}
  JxlMemoryManager Manager() { return {this, &Alloc, &Free}; }
  // Takes `bytes` from what is left, or nothing and false when fewer are left.
  bool Take(uint64_t bytes) {
    uint64_t left = left_.load();
    do {
      if (bytes > left) return false;
    } while (!left_.compare_exchange_weak(left, left - bytes));
    return true;
  }

 private:
  // Each block begins with its size, in a header that keeps the rest 64-byte aligned.
  static constexpr size_t kHeader = 64;

  static void* Alloc(void* opaque, size_t size) {
    auto* self = static_cast<CountingMemory*>(opaque);
    if (size > SIZE_MAX - 2 * kHeader) return nullptr;
    const size_t bytes = (size + kHeader + kHeader - 1) / kHeader * kHeader;
    if (!self->Take(bytes)) return nullptr;
    void* block = std::aligned_alloc(kHeader, bytes);
    if (block == nullptr) {
      self->left_ += bytes;
      return nullptr;
    }
    *static_cast<size_t*>(block) = bytes;
    return static_cast<uint8_t*>(block) + kHeader;
  }

  static void Free(void* opaque, void* address) {
    if (address == nullptr) return;
    uint8_t* block = static_cast<uint8_t*>(address) - kHeader;
    static_cast<CountingMemory*>(opaque)->left_ += *reinterpret_cast<size_t*>(block);
    std::free(block);
  }

  std::atomic<uint64_t> left_;
};

}  // namespace platform::codec::jxl
