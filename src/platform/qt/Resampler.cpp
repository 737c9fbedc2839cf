#include "platform/qt/Resampler.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// Four channels of one pixel, in the order they lie in memory.
using Channels = float __attribute__((vector_size(16)));

// The source pixels one target pixel reads along one axis, and their weights (summing
// to 1).
struct Taps {
  std::vector<int> first;   // per target pixel: the first source pixel
  std::vector<int> count;   // per target pixel: how many
  std::vector<int> offset;  // per target pixel: where its weights start in `weights`
  std::vector<float> weights;
  int low = 0, high = 0;  // the source pixels read by any of them: [low, high)
};

// Target pixels [start, start + n) along an axis where target = origin + source * scale
// over `size` source pixels.
Taps MakeTaps(int start, int n, double origin, double scale, int size) {
  Taps t;
  t.first.resize(n);
  t.count.resize(n);
  t.offset.resize(n);
  t.weights.reserve(static_cast<size_t>(n) * (scale < 1 ? static_cast<int>(1 / scale) + 2 : 2));
  t.low = size;
  t.high = 0;
  for (int i = 0; i < n; ++i) {
    const double target = start + i;
    t.offset[i] = static_cast<int>(t.weights.size());
    if (scale < 1) {
      // The source interval under the target pixel, each source pixel weighted by how
      // much of it lies inside.
      const double a = std::clamp((target - origin) / scale, 0.0, static_cast<double>(size));
      const double b = std::clamp((target + 1 - origin) / scale, 0.0, static_cast<double>(size));
      if (b - a < 1e-9) {  // outside the source: the nearest edge pixel
        t.first[i] = std::clamp(static_cast<int>(a), 0, size - 1);
        t.count[i] = 1;
        t.weights.push_back(1);
      } else {
        const int i0 = std::min(static_cast<int>(std::floor(a)), size - 1);
        const int i1 = std::max(static_cast<int>(std::ceil(b)), i0 + 1);
        t.first[i] = i0;
        t.count[i] = i1 - i0;
        for (int s = i0; s < i1; ++s) {
          const double cover = std::min(b, s + 1.0) - std::max(a, static_cast<double>(s));
          t.weights.push_back(static_cast<float>(std::max(cover, 0.0) / (b - a)));
        }
      }
    } else {
      // Between the two source pixel centres around the target pixel's centre.
      const double c =
          std::clamp((target + 0.5 - origin) / scale - 0.5, 0.0, static_cast<double>(size - 1));
      const int i0 = static_cast<int>(std::floor(c));
      const double f = c - i0;
      t.first[i] = i0;
      if (f > 1e-6 && i0 + 1 < size) {
        t.count[i] = 2;
        t.weights.push_back(static_cast<float>(1 - f));
        t.weights.push_back(static_cast<float>(f));
      } else {
        t.count[i] = 1;
        t.weights.push_back(1);
      }
    }
    t.low = std::min(t.low, t.first[i]);
    t.high = std::max(t.high, t.first[i] + t.count[i]);
  }
  return t;
}

// One target row's source rows summed by their weights: sums[i] = sum of w[k] *
// rows[k][i] over n bytes. The hottest loop: built twice, the wider version chosen
// when the processor has it.
// With the number of rows known, each sum is made in registers and stored once.
template <int kCount>
inline void SumRowsOf(const uint8_t* const* rows, const float* w, int n, float* sums) {
  const uint8_t* r[kCount];
  float wk[kCount];
  for (int k = 0; k < kCount; ++k) {
    r[k] = rows[k];
    wk[k] = w[k];
  }
  for (int i = 0; i < n; ++i) {
    float v = wk[0] * r[0][i];
    for (int k = 1; k < kCount; ++k) v += wk[k] * r[k][i];
    sums[i] = v;
  }
}

inline void SumRowsPlain(const uint8_t* const* rows, const float* w, int count, int n,
                         float* sums) {
  switch (count) {
    case 1:
      return SumRowsOf<1>(rows, w, n, sums);
    case 2:
      return SumRowsOf<2>(rows, w, n, sums);
    case 3:
      return SumRowsOf<3>(rows, w, n, sums);
    case 4:
      return SumRowsOf<4>(rows, w, n, sums);
    case 5:
      return SumRowsOf<5>(rows, w, n, sums);
    default:
      break;
  }
  SumRowsOf<5>(rows, w, n, sums);
  for (int k = 5; k < count; ++k) {
    const uint8_t* src = rows[k];
    const float wk = w[k];
    for (int i = 0; i < n; ++i) sums[i] += wk * src[i];
  }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2,fma"))) void SumRowsWide(const uint8_t* const* rows, const float* w,
                                                     int count, int n, float* sums) {
  SumRowsPlain(rows, w, count, n, sums);
}
void SumRowsBase(const uint8_t* const* rows, const float* w, int count, int n, float* sums) {
  SumRowsPlain(rows, w, count, n, sums);
}
using SumRows = void (*)(const uint8_t* const*, const float*, int, int, float*);
SumRows ChooseSumRows() {
  __builtin_cpu_init();  // may run before the runtime's own initialization
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? SumRowsWide
                                                                         : SumRowsBase;
}
const SumRows sumRows = ChooseSumRows();
#else
void sumRows(const uint8_t* const* rows, const float* w, int count, int n, float* sums) {
  SumRowsPlain(rows, w, count, n, sums);
}
#endif

// One target pixel from its columns' sums: rounded, held to 0..255 and, as
// premultiplied colour must be, to its alpha.
inline uint32_t Pixel(const float* in, const float* w, int count) {
#if defined(__SSE2__)
  __m128 v = _mm_mul_ps(_mm_load_ps(in), _mm_set1_ps(w[0]));
  for (int k = 1; k < count; ++k)
    v = _mm_add_ps(v, _mm_mul_ps(_mm_load_ps(in + 4 * k), _mm_set1_ps(w[k])));
  __m128i c = _mm_cvtps_epi32(v);
  c = _mm_packs_epi32(c, c);
  c = _mm_max_epi16(c, _mm_setzero_si128());
  c = _mm_min_epi16(c, _mm_shufflelo_epi16(c, 0xFF));
  c = _mm_packus_epi16(c, c);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(c));
#else
  float v[4] = {0, 0, 0, 0};
  for (int k = 0; k < count; ++k)
    for (int ch = 0; ch < 4; ++ch) v[ch] += w[k] * in[4 * k + ch];
  int c[4];
  for (int ch = 0; ch < 4; ++ch) c[ch] = std::clamp(static_cast<int>(std::lrint(v[ch])), 0, 255);
  uint8_t bytes[4];
  for (int ch = 0; ch < 4; ++ch) bytes[ch] = static_cast<uint8_t>(std::min(c[ch], c[3]));
  uint32_t p;
  std::memcpy(&p, bytes, 4);
  return p;
#endif
}

// Target rows [rowBegin, rowEnd) of the part: the source rows each reads are summed
// by their weights over the columns any target pixel reads, then the columns.
void RenderRows(const QImage& source, const Taps& across, const Taps& down, uint8_t* out,
                qsizetype outStride, int rowBegin, int rowEnd) {
  const int low = across.low;
  const int columns = across.high - across.low;
  std::vector<Channels> line(static_cast<size_t>(columns));
  float* sums = reinterpret_cast<float*>(line.data());
  std::vector<const uint8_t*> rows;
  const int n = static_cast<int>(across.first.size());
  for (int row = rowBegin; row < rowEnd; ++row) {
    const int first = down.first[row], count = down.count[row];
    rows.clear();
    for (int k = 0; k < count; ++k)
      rows.push_back(source.constScanLine(first + k) + static_cast<size_t>(low) * 4);
    sumRows(rows.data(), &down.weights[down.offset[row]], count, columns * 4, sums);
    auto* target = reinterpret_cast<uint32_t*>(out + row * outStride);
    for (int x = 0; x < n; ++x)
      target[x] = Pixel(sums + 4 * (across.first[x] - low), &across.weights[across.offset[x]],
                        across.count[x]);
  }
}

// Shares rows [0, rows) out in bands over the calling thread and the global pool.
// Whoever is free takes the next band, the calling thread too, so a pool busy with
// other work delays nothing: the caller then does every band itself and waits only
// for bands already under way. `cost` is the number of pixels read and written, so
// small renders stay on one thread.
template <typename Work>
void InBands(int rows, double cost, const Work& work) {
  constexpr double kCostPerBand = 1 << 18;
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads =
      std::max(1, std::min(QThread::idealThreadCount(), pool->maxThreadCount() + 1));
  const int bands = std::clamp(static_cast<int>(cost / kCostPerBand), 1, std::min(threads, rows));
  if (bands <= 1) {
    work(0, rows);
    return;
  }
  // Helpers that start after the last band was taken touch only this.
  struct Progress {
    std::atomic<int> next{0}, finished{0};
    QSemaphore allDone;
  };
  const auto progress = std::make_shared<Progress>();
  const auto takeBands = [progress, bands, rows, &work] {
    for (;;) {
      const int b = progress->next.fetch_add(1);
      if (b >= bands) return;
      work(static_cast<int>(int64_t{rows} * b / bands),
           static_cast<int>(int64_t{rows} * (b + 1) / bands));
      if (progress->finished.fetch_add(1) + 1 == bands) progress->allDone.release();
    }
  };
  for (int b = 1; b < bands; ++b) pool->start(takeBands);
  takeBands();
  progress->allDone.acquire();
}

}  // namespace

bool Resampler::OneToOne(const Placement& p) {
  return p.scaleX == 1 && p.scaleY == 1 && p.originX == std::floor(p.originX) &&
         p.originY == std::floor(p.originY);
}

QImage Resampler::Render(const QImage& source, const Placement& p, const QRect& part) {
  if (source.isNull() || part.isEmpty() || p.scaleX <= 0 || p.scaleY <= 0) return QImage();
  QImage out(part.size(), source.format());
  if (out.isNull()) return out;
  const Taps across = MakeTaps(part.left(), part.width(), p.originX, p.scaleX, source.width());
  const Taps down = MakeTaps(part.top(), part.height(), p.originY, p.scaleY, source.height());
  const double cost = static_cast<double>(across.high - across.low) * (down.high - down.low) +
                      static_cast<double>(part.width()) * part.height();
  // Taken once here: asking the image for a row from several threads is not safe.
  uint8_t* const bits = out.bits();
  const qsizetype stride = out.bytesPerLine();
  InBands(part.height(), cost,
          [&](int begin, int end) { RenderRows(source, across, down, bits, stride, begin, end); });
  return out;
}

QImage Resampler::Reduce(const QImage& source, int width, int height) {
  if (source.isNull() || width <= 0 || height <= 0) return QImage();
  Placement p;
  p.scaleX = static_cast<double>(width) / source.width();
  p.scaleY = static_cast<double>(height) / source.height();
  return Render(source, p, QRect(0, 0, width, height));
}

}  // namespace platform
