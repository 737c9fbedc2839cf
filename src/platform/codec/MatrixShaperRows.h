#pragma once
// A conversion between two profiles that are each three curves and a matrix (most
// embedded profiles, and every profile made from coded primaries, gamma and
// chromaticities), done on 0xAARRGGBB words without Little CMS's per-pixel calls: the
// picture's levels to linear light by table, one matrix to the display's primaries, and
// the display's levels by table. What it computes is what Little CMS computes for such a
// pair in its colorimetric intents; the caller checks it against Little CMS before it
// relies on it.

#include <lcms2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::codec {

class MatrixShaperRows {
 public:
  // Null unless both profiles are RGB curves and a matrix for `intent`, with no table
  // of their own for it; absolute colorimetry (which the matrix does not hold) gives null.
  // With `deep`, ConvertDeep may be used too.
  static std::unique_ptr<const MatrixShaperRows> Make(cmsHPROFILE from, cmsHPROFILE to,
                                                      cmsUInt32Number intent, bool deep = false);

  // `count` words from `in` to `out` (may be the same), alpha kept; eight at a time
  // where the processor has AVX2 and FMA, unless `plain`.
  void Convert(const uint32_t* in, uint32_t* out, size_t count, bool plain = false) const;

  // `count` pixels of 16-bit R, G, B (and A, with `alpha`) samples, big-endian or
  // native, into words; alpha rounded to 8 bits, or opaque without it. Made `deep` only.
  enum class Order : uint8_t { kBig, kNative };
  // Native ones eight at a time where the processor has AVX2 and FMA, unless `plain`.
  void ConvertDeep(const uint8_t* in, uint32_t* out, size_t count, bool alpha, Order order,
                   bool plain = false) const;

  // The same from three runs of native 16-bit R, G and B samples, into opaque words.
  void ConvertDeepPlanes(const uint16_t* r, const uint16_t* g, const uint16_t* b, uint32_t* out,
                         size_t count, bool plain = false) const;

 private:
  MatrixShaperRows() = default;
  MatrixShaperRows(const MatrixShaperRows&) = delete;  // deepShown_ points into itself
  MatrixShaperRows& operator=(const MatrixShaperRows&) = delete;
  void ConvertPlain(const uint32_t* in, uint32_t* out, size_t count) const;
  void ConvertEights(const uint32_t* in, uint32_t* out, size_t count) const;

  static constexpr int kOutSteps = 16384;  // steps of linear light to the display's levels
  static constexpr int kDeepSteps = 4096;  // steps of 16-bit levels, between which it is linear

  float in_[3][256];               // the picture's red, green and blue levels as linear light
  float deep_[3][kDeepSteps + 1];  // the same for 16-bit levels, at every 16th
  // Linear light to the display's levels in finer steps, for 16-bit samples whose
  // darks come closer together than 8-bit ones'.
  static constexpr int kDeepOutSteps = 65536;
  std::vector<uint8_t> deepOut_;
  std::array<const uint8_t*, 3> deepShown_{};  // each channel's table in deepOut_
  float matrix_[3][3];
  // Three bytes of room past each table: eight at a time reads words from byte places.
  uint8_t out_[3][kOutSteps + 4];
};

}  // namespace platform::codec
