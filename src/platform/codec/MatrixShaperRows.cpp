#include "platform/codec/MatrixShaperRows.h"

#include <algorithm>
#include <cmath>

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
                                                               cmsUInt32Number intent) {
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
    for (int i = 0; i <= kOutSteps; ++i) {
      const float level = cmsEvalToneCurveFloat(back.get(), static_cast<float>(i) / kOutSteps);
      rows->out_[c][i] = static_cast<uint8_t>(std::lround(std::clamp(level, 0.0f, 1.0f) * 255));
    }
  }
  return rows;
}

void MatrixShaperRows::Convert(const uint32_t* in, uint32_t* out, size_t count) const {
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
