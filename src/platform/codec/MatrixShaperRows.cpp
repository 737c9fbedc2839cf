#include "platform/codec/MatrixShaperRows.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::codec {

namespace {

using Matrix = double[3][3];

const cmsTagSignature kColorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                       cmsSigBlueColorantTag};
const cmsTagSignature kCurves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

bool IsCurvesAndMatrix(cmsHPROFILE p, cmsUInt32Number intent, cmsUInt32Number direction) {
  return static_cast<uint32_t>(cmsGetColorSpace(p)) == cmsSigRgbData && cmsIsMatrixShaper(p) &&
         !cmsIsCLUT(p, intent, direction);
}

// The columns are the red, green and blue colorants in the connection space.
bool ColorantsOf(cmsHPROFILE p, Matrix m) {
  for (int c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, kColorants[c]));
    if (xyz == nullptr) return false;
    m[0][c] = xyz->X;
    m[1][c] = xyz->Y;
    m[2][c] = xyz->Z;
  }
  return true;
}

bool Invert(const Matrix m, Matrix inv) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!std::isfinite(det) || std::abs(det) < 1e-9) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // The cofactor of (c, r), over the determinant.
      const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
      inv[r][c] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
    }
  return true;
}

struct CurveFree {
  void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};

}  // namespace

std::unique_ptr<const MatrixShaperRows> MatrixShaperRows::Make(cmsHPROFILE from, cmsHPROFILE to,
                                                               cmsUInt32Number intent, bool deep) {
  if (intent == INTENT_ABSOLUTE_COLORIMETRIC ||
      !IsCurvesAndMatrix(from, intent, LCMS_USED_AS_INPUT) ||
      !IsCurvesAndMatrix(to, intent, LCMS_USED_AS_OUTPUT))
    return nullptr;
  Matrix source, display, toDisplay;
  if (!ColorantsOf(from, source) || !ColorantsOf(to, display) || !Invert(display, toDisplay))
    return nullptr;
  std::unique_ptr<MatrixShaperRows> rows(new MatrixShaperRows());
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += toDisplay[r][k] * source[k][c];
      if (!std::isfinite(sum)) return nullptr;
      rows->matrix_[r][c] = static_cast<float>(sum);
    }
  for (int c = 0; c < 3; ++c) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(from, kCurves[c]));
    const auto* shown = static_cast<const cmsToneCurve*>(cmsReadTag(to, kCurves[c]));
    if (curve == nullptr || shown == nullptr) return nullptr;
    const std::unique_ptr<cmsToneCurve, CurveFree> back(cmsReverseToneCurveEx(4096, shown));
    if (!back) return nullptr;
    for (int v = 0; v < 256; ++v)
      rows->in_[c][v] = std::clamp(cmsEvalToneCurveFloat(curve, v / 255.0f), 0.0f, 1.0f);
    for (int i = 0; i <= kDeepSteps; ++i)
      rows->deep_[c][i] =
          std::clamp(cmsEvalToneCurveFloat(curve, std::min(1.0f, i * 16 / 65535.0f)), 0.0f, 1.0f);
    for (int i = 0; i <= kOutSteps; ++i) {
      const float level = cmsEvalToneCurveFloat(back.get(), static_cast<float>(i) / kOutSteps);
      rows->out_[c][i] = static_cast<uint8_t>(std::lround(std::clamp(level, 0.0f, 1.0f) * 255));
    }
    if (deep) {
      // Three bytes of room past the last table, as for out_.
      rows->deepOut_.resize(size_t{3} * (kDeepOutSteps + 1) + 3);
      uint8_t* out = rows->deepOut_.data() + size_t{static_cast<unsigned>(c)} * (kDeepOutSteps + 1);
      for (int i = 0; i <= kDeepOutSteps; ++i) {
        const float level =
            cmsEvalToneCurveFloat(back.get(), static_cast<float>(i) / kDeepOutSteps);
        out[i] = static_cast<uint8_t>(std::lround(std::clamp(level, 0.0f, 1.0f) * 255));
      }
    }
  }
  if (deep) {
    // One table for the three where the display's curves are the same (most displays):
    // a third of the cache.
    const size_t size = kDeepOutSteps + 1;
    const uint8_t* first = rows->deepOut_.data();
    const bool same = std::equal(first, first + size, first + size) &&
                      std::equal(first, first + size, first + 2 * size);
    for (size_t c = 0; c < 3; ++c) rows->deepShown_[c] = same ? first : first + c * size;
  }
  return rows;
}

void MatrixShaperRows::Convert(const uint32_t* in, uint32_t* out, size_t count, bool plain) const {
#if defined(__x86_64__)
  static const bool eights = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (eights && !plain) return ConvertEights(in, out, count);
#endif
  (void)plain;
  ConvertPlain(in, out, count);
}

#if defined(__x86_64__)
namespace {

// Eight linear lights to the display's levels through `table`.
__attribute__((target("avx2,fma"))) __m256i Levels(__m256 light, const uint8_t* table, int steps) {
  __m256i i = _mm256_cvttps_epi32(
      _mm256_fmadd_ps(light, _mm256_set1_ps(static_cast<float>(steps)), _mm256_set1_ps(0.5f)));
  i = _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(steps));
  return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(table), i, 1),
                          _mm256_set1_epi32(0xFF));
}

}  // namespace

__attribute__((target("avx2,fma"))) void MatrixShaperRows::ConvertEights(const uint32_t* in,
                                                                         uint32_t* out,
                                                                         size_t count) const {
  const __m256i byte = _mm256_set1_epi32(0xFF), alpha = _mm256_set1_epi32(-16777216);
  __m256 m[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = _mm256_set1_ps(matrix_[r][c]);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256 r =
        _mm256_i32gather_ps(in_[0], _mm256_and_si256(_mm256_srli_epi32(w, 16), byte), 4);
    const __m256 g =
        _mm256_i32gather_ps(in_[1], _mm256_and_si256(_mm256_srli_epi32(w, 8), byte), 4);
    const __m256 b = _mm256_i32gather_ps(in_[2], _mm256_and_si256(w, byte), 4);
    __m256i shown[3];
    for (int c = 0; c < 3; ++c)
      shown[c] = Levels(
          _mm256_fmadd_ps(m[c][0], r, _mm256_fmadd_ps(m[c][1], g, _mm256_mul_ps(m[c][2], b))),
          out_[c], kOutSteps);
    const __m256i word = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(w, alpha), _mm256_slli_epi32(shown[0], 16)),
        _mm256_or_si256(_mm256_slli_epi32(shown[1], 8), shown[2]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), word);
  }
  ConvertPlain(in + i, out + i, count - i);
}
#else
void MatrixShaperRows::ConvertEights(const uint32_t* in, uint32_t* out, size_t count) const {
  ConvertPlain(in, out, count);
}
#endif

namespace {

// A 16-bit sample in linear light, between the two of the 4097 steps it lies between.
inline float DeepLinear(const float* table, uint32_t v) {
  const uint32_t at = v >> 4;
  const float between = static_cast<float>(v & 15) * (1.0f / 16);
  return table[at] + (table[at + 1] - table[at]) * between;
}

// Linear light as the step of the display's table nearest it.
inline int DeepStep(float v, int steps) {
  const int i = static_cast<int>(v * static_cast<float>(steps) + 0.5f);  // below 0: 0 anyway
  return std::min(std::max(i, 0), steps);
}

// 16-bit samples through the curves and matrix, for one layout of samples.
template <bool kAlpha, bool kBig>
void DeepRun(const uint8_t* in, uint32_t* out, size_t count, const float (*light)[4097],
             const float (*m)[3], const uint8_t* const* shown, int steps) {
  const auto sample = [](const uint8_t* p) {
    return kBig ? static_cast<uint32_t>(p[0]) << 8 | p[1] : static_cast<uint32_t>(p[1]) << 8 | p[0];
  };
  const auto linear = DeepLinear;
  const auto step = [steps](float v) { return DeepStep(v, steps); };
  constexpr size_t kStride = kAlpha ? 8 : 6;
  for (size_t i = 0; i < count; ++i, in += kStride) {
    const float r = linear(light[0], sample(in)), g = linear(light[1], sample(in + 2)),
                b = linear(light[2], sample(in + 4));
    const int R = step(m[0][0] * r + m[0][1] * g + m[0][2] * b);
    const int G = step(m[1][0] * r + m[1][1] * g + m[1][2] * b);
    const int B = step(m[2][0] * r + m[2][1] * g + m[2][2] * b);
    // 16 to 8 bits rounded as Little CMS copies alpha.
    const uint32_t a = kAlpha ? (sample(in + 6) * 65281u + 8388608u) >> 24 : 255;
    out[i] = a << 24 | uint32_t{shown[0][R]} << 16 | uint32_t{shown[1][G]} << 8 | shown[2][B];
  }
}

// The same from runs of R, G and B samples.
void DeepPlanesRun(const uint16_t* const* in, uint32_t* out, size_t count,
                   const float (*light)[4097], const float (*m)[3], const uint8_t* const* shown,
                   int steps) {
  const auto linear = DeepLinear;
  const auto step = [steps](float v) { return DeepStep(v, steps); };
  for (size_t i = 0; i < count; ++i) {
    const float r = linear(light[0], in[0][i]), g = linear(light[1], in[1][i]),
                b = linear(light[2], in[2][i]);
    const int R = step(m[0][0] * r + m[0][1] * g + m[0][2] * b);
    const int G = step(m[1][0] * r + m[1][1] * g + m[1][2] * b);
    const int B = step(m[2][0] * r + m[2][1] * g + m[2][2] * b);
    out[i] = 0xFF000000u | uint32_t{shown[0][R]} << 16 | uint32_t{shown[1][G]} << 8 | shown[2][B];
  }
}

}  // namespace

#if defined(__x86_64__)
namespace {

// Eight 16-bit levels as linear light, between the table's sixteenths.
__attribute__((target("avx2,fma"))) __m256 LinearEights(__m256i v, const float* table) {
  const __m256i at = _mm256_srli_epi32(v, 4);
  const __m256 lo = _mm256_i32gather_ps(table, at, 4), hi = _mm256_i32gather_ps(table + 1, at, 4);
  const __m256 between = _mm256_mul_ps(
      _mm256_cvtepi32_ps(_mm256_and_si256(v, _mm256_set1_epi32(15))), _mm256_set1_ps(1.0f / 16));
  return _mm256_fmadd_ps(_mm256_sub_ps(hi, lo), between, lo);
}

// Eight pixels of native 16-bit samples at a time; the caller keeps the last pixel of
// rows without alpha for the plain loop, since the gather of its blue reads two bytes past
// it.
__attribute__((target("avx2,fma"))) size_t DeepEights(const uint8_t* in, uint32_t* out,
                                                      size_t count, bool alpha,
                                                      const float (*light)[4097],
                                                      const float (*m)[3],
                                                      const uint8_t* const* shown, int steps) {
  const int stride = alpha ? 8 : 6;
  const __m256i offsets =
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(stride));
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  __m256 matrix[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) matrix[r][c] = _mm256_set1_ps(m[r][c]);
  const size_t end = alpha ? count : (count > 0 ? count - 1 : 0);
  size_t i = 0;
  for (; i + 8 <= end; i += 8) {
    const int* p = reinterpret_cast<const int*>(in + i * stride);
    const __m256i rg = _mm256_i32gather_epi32(p, offsets, 1);
    const __m256i ba = _mm256_i32gather_epi32(p + 1, offsets, 1);
    const __m256 r = LinearEights(_mm256_and_si256(rg, low), light[0]);
    const __m256 g = LinearEights(_mm256_srli_epi32(rg, 16), light[1]);
    const __m256 b = LinearEights(_mm256_and_si256(ba, low), light[2]);
    __m256i level[3];
    for (int c = 0; c < 3; ++c)
      level[c] =
          Levels(_mm256_fmadd_ps(matrix[c][0], r,
                                 _mm256_fmadd_ps(matrix[c][1], g, _mm256_mul_ps(matrix[c][2], b))),
                 shown[c], steps);
    // 16 to 8 bits rounded as Little CMS copies alpha.
    const __m256i a =
        alpha ? _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(ba, 16),
                                                                      _mm256_set1_epi32(65281)),
                                                   _mm256_set1_epi32(8388608)),
                                  24)
              : _mm256_set1_epi32(255);
    const __m256i word =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(level[0], 16)),
                        _mm256_or_si256(_mm256_slli_epi32(level[1], 8), level[2]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), word);
  }
  return i;
}

// Eight pixels from runs of R, G and B samples at a time.
__attribute__((target("avx2,fma"))) size_t DeepPlanesEights(
    const uint16_t* const* in, uint32_t* out, size_t count, const float (*light)[4097],
    const float (*m)[3], const uint8_t* const* shown, int steps) {
  __m256 matrix[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) matrix[r][c] = _mm256_set1_ps(m[r][c]);
  const __m256i opaque = _mm256_set1_epi32(-16777216);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256 light8[3];
    for (int c = 0; c < 3; ++c)
      light8[c] = LinearEights(
          _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in[c] + i))),
          light[c]);
    __m256i level[3];
    for (int c = 0; c < 3; ++c)
      level[c] = Levels(_mm256_fmadd_ps(matrix[c][0], light8[0],
                                        _mm256_fmadd_ps(matrix[c][1], light8[1],
                                                        _mm256_mul_ps(matrix[c][2], light8[2]))),
                        shown[c], steps);
    const __m256i word = _mm256_or_si256(_mm256_or_si256(opaque, _mm256_slli_epi32(level[0], 16)),
                                         _mm256_or_si256(_mm256_slli_epi32(level[1], 8), level[2]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), word);
  }
  return i;
}

}  // namespace
#endif

void MatrixShaperRows::ConvertDeep(const uint8_t* in, uint32_t* out, size_t count, bool alpha,
                                   Order order, bool plain) const {
  static_assert(kDeepSteps + 1 == 4097, "DeepRun's tables");
  const uint8_t* const* shown = deepShown_.data();
  const bool big = order == Order::kBig;
#if defined(__x86_64__)
  static const bool eights = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (eights && !plain && !big) {
    const size_t done = DeepEights(in, out, count, alpha, deep_, matrix_, shown, kDeepOutSteps);
    in += done * (alpha ? 8 : 6);
    out += done;
    count -= done;
  }
#endif
  (void)plain;
  if (alpha && big)
    return DeepRun<true, true>(in, out, count, deep_, matrix_, shown, kDeepOutSteps);
  if (alpha) return DeepRun<true, false>(in, out, count, deep_, matrix_, shown, kDeepOutSteps);
  if (big) return DeepRun<false, true>(in, out, count, deep_, matrix_, shown, kDeepOutSteps);
  DeepRun<false, false>(in, out, count, deep_, matrix_, shown, kDeepOutSteps);
}

void MatrixShaperRows::ConvertDeepPlanes(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                                         uint32_t* out, size_t count, bool plain) const {
  const uint16_t* in[3] = {r, g, b};
  const uint8_t* const* shown = deepShown_.data();
  size_t done = 0;
#if defined(__x86_64__)
  static const bool eights = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (eights && !plain)
    done = DeepPlanesEights(in, out, count, deep_, matrix_, shown, kDeepOutSteps);
#endif
  (void)plain;
  for (auto& run : in) run += done;
  DeepPlanesRun(in, out + done, count - done, deep_, matrix_, shown, kDeepOutSteps);
}

void MatrixShaperRows::ConvertPlain(const uint32_t* in, uint32_t* out, size_t count) const {
  const auto& m = matrix_;
  // Clamped as whole steps: colours past the display's gamut are common enough in wide
  // pictures that a branch on them costs more than the conversion.
  const auto step = [](float v) {
    const int i = static_cast<int>(v * kOutSteps + 0.5f);  // below 0 it comes to 0 anyway
    return std::min(std::max(i, 0), kOutSteps);
  };
  for (size_t i = 0; i < count; ++i) {
    const uint32_t w = in[i];
    const float r = in_[0][w >> 16 & 0xFF], g = in_[1][w >> 8 & 0xFF], b = in_[2][w & 0xFF];
    const int R = step(m[0][0] * r + m[0][1] * g + m[0][2] * b);
    const int G = step(m[1][0] * r + m[1][1] * g + m[1][2] * b);
    const int B = step(m[2][0] * r + m[2][1] * g + m[2][2] * b);
    out[i] =
        (w & 0xFF000000u) | uint32_t{out_[0][R]} << 16 | uint32_t{out_[1][G]} << 8 | out_[2][B];
  }
}

}  // namespace platform::codec
