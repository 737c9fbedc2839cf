#pragma once
// Inside the platform layer only: renders one part of a picture placed at any scale,
// reading only the source pixels that part covers. Reductions average the area each
// target pixel covers (partly covered source pixels count by their share), so a
// strongly reduced picture keeps its fine detail as an average instead of aliasing;
// enlargements interpolate bilinearly between pixel centres, edges held.

#include <QImage>
#include <QRect>

namespace platform {

class Resampler {
 public:
  // Where the source lands, per axis: target = origin + source * scale, in pixels of
  // continuous coordinates (a pixel's centre is at +0.5).
  struct Placement {
    double originX = 0, originY = 0;
    double scaleX = 1, scaleY = 1;
  };

  // The part `part` (target coordinates) of `source` (Format_RGB32 or
  // Format_ARGB32_Premultiplied) under `placement`, in the source's format. Every
  // target pixel depends on its own position only, so parts rendered apart fit
  // together without seams. Large parts are shared out over the threads of the
  // global thread pool. Weights are fixed point, the source rows summed sixteen bytes at
  // a time where the processor has AVX2, unless `plain`; either way each channel is
  // within one level of the exact average.
  static QImage Render(const QImage& source, const Placement& placement, const QRect& part,
                       bool plain = false);

  // The source reduced to width x height, each pixel the average of the area it covers.
  static QImage Reduce(const QImage& source, int width, int height);

  // True when the placement puts source pixels exactly onto target pixels.
  static bool OneToOne(const Placement& placement);
};

}  // namespace platform
