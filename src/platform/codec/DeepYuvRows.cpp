#include "platform/codec/DeepYuvRows.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::codec {

namespace {

// Kr and Kb of the matrices drawn with them, by H.273's code point.
bool Coefficients(uint8_t matrix, float& kr, float& kb) {
  switch (matrix) {
    case 1:
      kr = 0.2126f, kb = 0.0722f;
      return true;
    case 4:
      kr = 0.30f, kb = 0.11f;
      return true;
    case 2:  // unspecified: BT.601, as the file's default colours have
    case 5:
    case 6:
      kr = 0.299f, kb = 0.114f;
      return true;
    case 7:
      kr = 0.212f, kb = 0.087f;
      return true;
    case 9:
      kr = 0.2627f, kb = 0.0593f;
      return true;
    default:
      return false;
  }
}

constexpr uint8_t kIdentity = 0, kYcgco = 8;

}  // namespace

std::optional<DeepYuvRows> DeepYuvRows::Make(const Planes& planes, uint8_t matrix, bool fullRange) {
  if ((planes.depth != 10 && planes.depth != 12) || planes.y == nullptr || planes.width == 0 ||
      planes.height == 0)
    return std::nullopt;
  const bool mono = planes.chroma == Chroma::kMonochrome;
  if (!mono && (planes.u == nullptr || planes.v == nullptr)) return std::nullopt;
  DeepYuvRows rows;
  rows.planes_ = planes;
  auto& m = rows.matrix_;
  // Columns: Y, Cb, Cr.
  if (mono) {
    m[0][0] = m[1][0] = m[2][0] = 1;
  } else if (matrix == kIdentity) {
    if (planes.chroma != Chroma::k444) return std::nullopt;
    m[0][2] = 1, m[1][0] = 1, m[2][1] = 1;  // G in Y, B in Cb, R in Cr
  } else if (matrix == kYcgco) {
    if (!fullRange) return std::nullopt;
    m[0][0] = 1, m[0][1] = -1, m[0][2] = 1;  // Cb holds Cg, Cr holds Co
    m[1][0] = 1, m[1][1] = 1;
    m[2][0] = 1, m[2][1] = -1, m[2][2] = -1;
  } else {
    float kr = 0, kb = 0;
    if (!Coefficients(matrix, kr, kb)) return std::nullopt;
    const float kg = 1.0f - kr - kb;
    m[0][0] = 1, m[0][2] = 2 * (1 - kr);
    m[1][0] = 1, m[1][1] = -2 * kb * (1 - kb) / kg, m[1][2] = -2 * kr * (1 - kr) / kg;
    m[2][0] = 1, m[2][1] = 2 * (1 - kb);
  }
  const int shift = planes.depth - 8;
  const uint32_t codes = 1u << planes.depth;
  rows.top_ = static_cast<uint16_t>(codes - 1);
  const float biasY = fullRange ? 0.0f : static_cast<float>(16 << shift);
  const float rangeY = fullRange ? static_cast<float>(codes - 1) : static_cast<float>(219 << shift);
  // Identity's chroma holds colours, ranged as luma is.
  const float biasUV = matrix == kIdentity ? biasY : static_cast<float>(1 << (planes.depth - 1));
  const float rangeUV =
      matrix == kIdentity || fullRange ? rangeY : static_cast<float>(224 << shift);
  rows.biasY_ = biasY, rows.rangeY_ = rangeY, rows.biasUV_ = biasUV, rows.rangeUV_ = rangeUV;
  rows.unitY_.resize(codes);
  rows.unitUV_.resize(codes);
  for (uint32_t c = 0; c < codes; ++c) {
    rows.unitY_[c] = (static_cast<float>(c) - biasY) / rangeY;
    rows.unitUV_[c] = (static_cast<float>(c) - biasUV) / rangeUV;
  }
  return rows;
}

void DeepYuvRows::Row(uint32_t row, uint32_t x, size_t count, uint16_t* r, uint16_t* g, uint16_t* b,
                      bool plain) const {
  while (count > 0) {
    const size_t n = std::min(count, kRun);
    Run(row, x, n, r, g, b, plain);
    x += static_cast<uint32_t>(n), count -= n, r += n, g += n, b += n;
  }
}

void DeepYuvRows::Upsampled(uint32_t row, uint32_t x, size_t count, float* cb, float* cr) const {
  const Planes& p = planes_;
  const bool vertical = p.chroma == Chroma::k420;
  const uint32_t chromaRow = vertical ? row >> 1 : row;
  // The row of chroma samples across: the next for an odd row, the one before for an even
  // one, the same at the picture's top and (an odd last row) its bottom.
  uint32_t across = chromaRow;
  if (vertical && row != 0 && !(row == p.height - 1 && (row & 1) != 0))
    across = (row & 1) != 0 ? chromaRow + 1 : chromaRow - 1;
  // The column beside is the next for an odd pixel, the one before for an even one, the
  // same at the picture's left and (an odd last pixel) its right: each chroma sample the
  // run reads, and one more each way repeating the row's ends, weighted once for every
  // pixel that reads it. The products are those libavif sums, in its order.
  const uint32_t columns = (p.width + 1) >> 1;
  const int64_t first = int64_t{x >> 1} - 1;
  const size_t samples = ((x + count - 1) >> 1) - (x >> 1) + 3;
  float weighted[2][4][kRun / 2 + 3];  // Cb and Cr: near 9/16, beside 3/16, across 3/16 and 1/16
  const uint16_t* planes[2] = {p.u, p.v};
  const size_t strides[2] = {p.uStride, p.vStride};
  for (int c = 0; c < 2; ++c) {
    const uint16_t* near = planes[c] + chromaRow * strides[c];
    const uint16_t* far = planes[c] + across * strides[c];
    for (size_t k = 0; k < samples; ++k) {
      const int64_t at = std::clamp<int64_t>(first + static_cast<int64_t>(k), 0, columns - 1);
      const float n = unitUV_[std::min(near[at], top_)], f = unitUV_[std::min(far[at], top_)];
      weighted[c][0][k] = n * (9.0f / 16.0f);
      weighted[c][1][k] = n * (3.0f / 16.0f);
      weighted[c][2][k] = f * (3.0f / 16.0f);
      weighted[c][3][k] = f * (1.0f / 16.0f);
    }
  }
  float* out[2] = {cb, cr};
  for (size_t k = 0; k < count; ++k) {
    const uint32_t i = x + static_cast<uint32_t>(k);
    const size_t near = (i >> 1) - (x >> 1) + 1;
    const size_t beside = (i & 1) != 0 ? near + 1 : near - 1;
    for (int c = 0; c < 2; ++c) {
      const auto& w = weighted[c];
      out[c][k] = w[0][near] + w[1][beside] + w[2][near] + w[3][beside];
    }
  }
}

#if defined(__x86_64__)
namespace {

// R, G, B from kRun or fewer unit values, eight at a time; returns how many were done.
__attribute__((target("avx2,fma"))) size_t MatrixEights(const float* y, const float* cb,
                                                        const float* cr, size_t count,
                                                        const float (*m)[3], uint16_t* const* out) {
  __m256 c[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = _mm256_set1_ps(m[i][j]);
  const __m256 top = _mm256_set1_ps(65535.0f), half = _mm256_set1_ps(0.5f);
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256 Y = _mm256_loadu_ps(y + k), Cb = _mm256_loadu_ps(cb + k),
                 Cr = _mm256_loadu_ps(cr + k);
    for (int i = 0; i < 3; ++i) {
      const __m256 v =
          _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(c[i][0], Y), _mm256_mul_ps(c[i][1], Cb)),
                        _mm256_mul_ps(c[i][2], Cr));
      const __m256i level = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, top), half));
      // Packed within each half, which clamps to 0 and 65535 as the plain loop does, then
      // the halves' quarters put in order.
      const __m256i packed =
          _mm256_permute4x64_epi64(_mm256_packus_epi32(level, level), 0b11011000);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[i] + k), _mm256_castsi256_si128(packed));
    }
  }
  return k;
}

// Eight codes at a time as (code - bias) / range, clamped to `top` first; returns how
// many were done.
__attribute__((target("avx2"))) size_t UnitEights(const uint16_t* codes, float* out, size_t count,
                                                  uint16_t top, float bias, float range) {
  const __m256i most = _mm256_set1_epi32(top);
  const __m256 b = _mm256_set1_ps(bias), r = _mm256_set1_ps(range);
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i c = _mm256_min_epi32(
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + k))), most);
    _mm256_storeu_ps(out + k, _mm256_div_ps(_mm256_sub_ps(_mm256_cvtepi32_ps(c), b), r));
  }
  return k;
}

}  // namespace
#endif

void DeepYuvRows::Units(const uint16_t* codes, float* out, size_t count,
                        const std::vector<float>& unit, float bias, float range, bool plain) const {
  size_t k = 0;
#if defined(__x86_64__)
  static const bool eights = __builtin_cpu_supports("avx2");
  if (eights && !plain) k = UnitEights(codes, out, count, top_, bias, range);
#endif
  (void)plain, (void)bias, (void)range;
  for (; k < count; ++k) out[k] = unit[std::min(codes[k], top_)];
}

void DeepYuvRows::Run(uint32_t row, uint32_t x, size_t count, uint16_t* r, uint16_t* g, uint16_t* b,
                      bool plain) const {
  const Planes& p = planes_;
  float y[kRun], cb[kRun], cr[kRun];
  const uint16_t* luma = p.y + row * p.yStride + x;
  Units(luma, y, count, unitY_, biasY_, rangeY_, plain);
  if (p.chroma == Chroma::k444) {
    Units(p.u + row * p.uStride + x, cb, count, unitUV_, biasUV_, rangeUV_, plain);
    Units(p.v + row * p.vStride + x, cr, count, unitUV_, biasUV_, rangeUV_, plain);
  } else if (p.chroma == Chroma::kMonochrome) {
    std::fill(cb, cb + count, 0.0f);
    std::fill(cr, cr + count, 0.0f);
  } else {
    Upsampled(row, x, count, cb, cr);
  }
  uint16_t* const out[3] = {r, g, b};
  size_t k = 0;
#if defined(__x86_64__)
  static const bool eights = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (eights && !plain) k = MatrixEights(y, cb, cr, count, matrix_, out);
#endif
  (void)plain;
  for (; k < count; ++k)
    for (int i = 0; i < 3; ++i) {
      const float v = matrix_[i][0] * y[k] + matrix_[i][1] * cb[k] + matrix_[i][2] * cr[k];
      out[i][k] = static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f);
    }
}

}  // namespace platform::codec
