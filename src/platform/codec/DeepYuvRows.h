#pragma once
// Deep Y'CbCr planes (10 or 12 bits a sample in 16-bit words) made into 16-bit R', G', B'
// samples a row at a time, as libavif makes them: each sample to a unit value by the
// range, chroma of subsampled planes upsampled bilinearly (the nearest chroma sample 9/16,
// those beside and below or above it 3/16 each, the one across 1/16, the picture's edges
// repeating theirs), H.273's matrix applied, then clamped and rounded to 16 bits. Any row
// is made on its own, so rows can be made on many threads at once and converted while
// they are in the cache.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::codec {

class DeepYuvRows {
 public:
  enum class Chroma : uint8_t { k444, k422, k420, kMonochrome };
  struct Planes {
    const uint16_t* y = nullptr;
    const uint16_t* u = nullptr;  // unused for monochrome
    const uint16_t* v = nullptr;
    size_t yStride = 0, uStride = 0, vStride = 0;  // in samples
    uint32_t width = 0, height = 0;                // of the luma plane
    int depth = 10;
    Chroma chroma = Chroma::k444;
  };

  // Null for what this does not draw: depths other than 10 and 12, matrix coefficients
  // (H.273's code points) other than identity (4:4:4 only), BT.709, FCC, BT.470BG,
  // BT.601, SMPTE 240, YCgCo (full range only) and BT.2020's non-constant luminance, with
  // unspecified taken as BT.601.
  static std::optional<DeepYuvRows> Make(const Planes& planes, uint8_t matrix, bool fullRange);

  // Columns [x, x + count) of row `row` into `r`, `g` and `b`.
  void Row(uint32_t row, uint32_t x, size_t count, uint16_t* r, uint16_t* g, uint16_t* b,
           bool plain = false) const;

 private:
  DeepYuvRows() = default;
  // One run of at most kRun pixels: the unit values, then the matrix (eight at a time
  // where the processor has AVX2, unless `plain`).
  static constexpr size_t kRun = 256;
  void Run(uint32_t row, uint32_t x, size_t count, uint16_t* r, uint16_t* g, uint16_t* b,
           bool plain) const;
  // Subsampled chroma brought up to every pixel of the run.
  void Upsampled(uint32_t row, uint32_t x, size_t count, float* cb, float* cr) const;
  // `count` codes as the table `unit` holds them, eight at a time where the processor has
  // AVX2 (computed as the table was, to the same bits), unless `plain`.
  void Units(const uint16_t* codes, float* out, size_t count, const std::vector<float>& unit,
             float bias, float range, bool plain) const;

  Planes planes_;
  uint16_t top_ = 0;           // the largest code, past which samples are clamped
  std::vector<float> unitY_;   // each code's unit value, luma
  std::vector<float> unitUV_;  // and chroma, centred on 0
  // What the tables hold each code as: (code - bias) / range.
  float biasY_ = 0, rangeY_ = 1, biasUV_ = 0, rangeUV_ = 1;
  float matrix_[3][3] = {};  // R, G, B from Y, Cb, Cr
};

}  // namespace platform::codec
