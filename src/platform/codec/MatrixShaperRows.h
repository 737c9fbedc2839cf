#pragma once
// A conversion between two profiles that are each three curves and a matrix (most
// embedded profiles, and every profile made from coded primaries, gamma and
// chromaticities), done on 0xAARRGGBB words without Little CMS's per-pixel calls: the
// picture's levels to linear light by table, one matrix to the display's primaries, and
// the display's levels by table. What it computes is what Little CMS computes for such a
// pair in its colorimetric intents; the caller checks it against Little CMS before it
// relies on it.

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::codec {

class MatrixShaperRows {
 public:
  // Null unless both profiles are RGB curves and a matrix for `intent`, with no table
  // of their own for it; absolute colorimetry (which the matrix does not hold) gives null.
  static std::unique_ptr<const MatrixShaperRows> Make(cmsHPROFILE from, cmsHPROFILE to,
                                                      cmsUInt32Number intent);

  // `count` words from `in` to `out` (may be the same), alpha kept; eight at a time
  // where the processor has AVX2 and FMA, unless `plain`.
  void Convert(const uint32_t* in, uint32_t* out, size_t count, bool plain = false) const;

 private:
  MatrixShaperRows() = default;
  void ConvertPlain(const uint32_t* in, uint32_t* out, size_t count) const;
  void ConvertEights(const uint32_t* in, uint32_t* out, size_t count) const;

  static constexpr int kOutSteps = 16384;  // steps of linear light to the display's levels

  float in_[3][256];  // the picture's red, green and blue levels as linear light
  float matrix_[3][3];
  // Three bytes of room past each table: eight at a time reads words from byte places.
  uint8_t out_[3][kOutSteps + 4];
};

}  // namespace platform::codec
