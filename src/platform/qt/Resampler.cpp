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
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

// Weights are fixed point: 1 is 1 << kWeightBits. A tap's source bytes (8 bits) times its
// weight sum to at most 255 << 14 in 32 bits; the columns' sums keep 7 bits of fraction
// in 16 signed bits (255 << 7 at most), and their weighted sums again fit in 32.
constexpr int kWeightBits = 14;
constexpr int kSumFraction = 7;
constexpr int32_t kOne = 1 << kWeightBits;

// The source pixels one target pixel reads along one axis, and their weights (summing
// to kOne). Each target pixel's weights are padded to an even count with a zero weight,
// so they are read two at a time.
struct Taps {
  std::vector<int> first;   // per target pixel: the first source pixel
  std::vector<int> count;   // per target pixel: how many, the padding included
  std::vector<int> offset;  // per target pixel: where its weights start in `weights`
  std::vector<int16_t> weights;
  int low = 0, high = 0;  // the source pixels read by any of them: [low, high)
  int most = 0;           // the largest count
};

// Adds one target pixel's weights, rounded to fixed point with the rounding's error given
// to the largest, so they sum to exactly one and a flat area stays flat.
void AddWeights(Taps& t, const double* w, int n) {
  int32_t sum = 0;
  int largest = 0;
  const size_t at = t.weights.size();
  for (int k = 0; k < n; ++k) {
    const auto q = static_cast<int16_t>(std::lrint(w[k] * kOne));
    t.weights.push_back(q);
    sum += q;
    if (w[k] > w[largest]) largest = k;
  }
  t.weights[at + largest] = static_cast<int16_t>(t.weights[at + largest] + (kOne - sum));
  if (n % 2 != 0) t.weights.push_back(0);
}

// Target pixels [start, start + n) along an axis where target = origin + source * scale
// over `size` source pixels.
Taps MakeTaps(int start, int n, double origin, double scale, int size) {
  Taps t;
  t.first.resize(n);
  t.count.resize(n);
  t.offset.resize(n);
  t.weights.reserve(static_cast<size_t>(n) * (scale < 1 ? static_cast<int>(1 / scale) + 3 : 2));
  t.low = size;
  t.high = 0;
  std::vector<double> w;
  for (int i = 0; i < n; ++i) {
    const double target = start + i;
    t.offset[i] = static_cast<int>(t.weights.size());
    w.clear();
    if (scale < 1) {
      // The source interval under the target pixel, each source pixel weighted by how
      // much of it lies inside.
      const double a = std::clamp((target - origin) / scale, 0.0, static_cast<double>(size));
      const double b = std::clamp((target + 1 - origin) / scale, 0.0, static_cast<double>(size));
      if (b - a < 1e-9) {  // outside the source: the nearest edge pixel
        t.first[i] = std::clamp(static_cast<int>(a), 0, size - 1);
        w.push_back(1);
      } else {
        const int i0 = std::min(static_cast<int>(std::floor(a)), size - 1);
        const int i1 = std::max(static_cast<int>(std::ceil(b)), i0 + 1);
        t.first[i] = i0;
        for (int s = i0; s < i1; ++s) {
          const double cover = std::min(b, s + 1.0) - std::max(a, static_cast<double>(s));
          w.push_back(std::max(cover, 0.0) / (b - a));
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
        w.push_back(1 - f);
        w.push_back(f);
      } else {
        w.push_back(1);
      }
    }
    const int taps = static_cast<int>(w.size());
    AddWeights(t, w.data(), taps);
    t.count[i] = taps + taps % 2;
    t.most = std::max(t.most, t.count[i]);
    t.low = std::min(t.low, t.first[i]);
    t.high = std::max(t.high, t.first[i] + taps);
  }
  return t;
}

// One target row's source rows summed by their weights: sums[i] = sum of w[k] *
// rows[k][i] over n bytes, in fixed point with kSumFraction bits. The hottest loop:
// built plain and with AVX2, the wider one chosen when the processor has it.
// With the number of rows known, each sum is made in registers and stored once.
template <int kCount>
inline void SumRowsOf(const uint8_t* const* rows, const int16_t* w, int n, int16_t* sums) {
  const uint8_t* r[kCount];
  int32_t wk[kCount];
  for (int k = 0; k < kCount; ++k) {
    r[k] = rows[k];
    wk[k] = w[k];
  }
  constexpr int32_t kHalf = 1 << (kWeightBits - kSumFraction - 1);
  for (int i = 0; i < n; ++i) {
    int32_t v = wk[0] * r[0][i];
    for (int k = 1; k < kCount; ++k) v += wk[k] * r[k][i];
    sums[i] = static_cast<int16_t>((v + kHalf) >> (kWeightBits - kSumFraction));
  }
}

void SumRowsPlain(const uint8_t* const* rows, const int16_t* w, int count, int n, int16_t* sums) {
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
    case 6:
      return SumRowsOf<6>(rows, w, n, sums);
    default:
      break;
  }
  // Many rows (a strong reduction): summed in 32 bits a block of bytes at a time.
  constexpr int kBlock = 1024;
  int32_t acc[kBlock];
  constexpr int32_t kHalf = 1 << (kWeightBits - kSumFraction - 1);
  for (int at = 0; at < n; at += kBlock) {
    const int m = std::min(kBlock, n - at);
    std::fill_n(acc, m, kHalf);
    for (int k = 0; k < count; ++k) {
      const uint8_t* src = rows[k] + at;
      const int32_t wk = w[k];
      for (int i = 0; i < m; ++i) acc[i] += wk * src[i];
    }
    for (int i = 0; i < m; ++i)
      sums[at + i] = static_cast<int16_t>(acc[i] >> (kWeightBits - kSumFraction));
  }
}

#if defined(__x86_64__)
// Sixteen bytes at a time: two rows' bytes interleaved as 16-bit pairs, each pair times
// the two rows' weights added in one multiply-add into 32 bits.
__attribute__((target("avx2"))) void SumRowsWide(const uint8_t* const* rows, const int16_t* w,
                                                 int count, int n, int16_t* sums) {
  constexpr int kMaxPairs = 64;
  const int pairs = (count + 1) / 2;
  if (pairs > kMaxPairs) return SumRowsPlain(rows, w, count, n, sums);
  const uint8_t* r[2 * kMaxPairs];
  __m256i wp[kMaxPairs];
  for (int k = 0; k < pairs; ++k) {
    r[2 * k] = rows[2 * k];
    // An odd last row pairs with itself, at no weight.
    const bool alone = 2 * k + 1 >= count;
    r[2 * k + 1] = alone ? rows[2 * k] : rows[2 * k + 1];
    const uint16_t w1 = alone ? 0 : static_cast<uint16_t>(w[2 * k + 1]);
    wp[k] = _mm256_set1_epi32(
        static_cast<int32_t>(static_cast<uint16_t>(w[2 * k]) | static_cast<uint32_t>(w1) << 16));
  }
  const __m256i half = _mm256_set1_epi32(1 << (kWeightBits - kSumFraction - 1));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i lo = half, hi = half;
    for (int k = 0; k < pairs; ++k) {
      const __m256i a =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2 * k] + i)));
      const __m256i b =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2 * k + 1] + i)));
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), wp[k]));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), wp[k]));
    }
    // Within each half, lo holds bytes 0-3 and hi bytes 4-7: packing puts them in order.
    const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(lo, kWeightBits - kSumFraction),
                                              _mm256_srai_epi32(hi, kWeightBits - kSumFraction));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), packed);
  }
  if (i < n) {
    const uint8_t* rest[2 * kMaxPairs];
    for (int k = 0; k < count; ++k) rest[k] = rows[k] + i;
    SumRowsPlain(rest, w, count, n - i, sums + i);
  }
}

bool WideSums() {
  static const bool wide = [] {
    __builtin_cpu_init();  // may run before the runtime's own initialization
    return __builtin_cpu_supports("avx2");
  }();
  return wide;
}
#endif

void SumRows(const uint8_t* const* rows, const int16_t* w, int count, int n, int16_t* sums,
             bool plain) {
#if defined(__x86_64__)
  if (!plain && WideSums()) return SumRowsWide(rows, w, count, n, sums);
#endif
  (void)plain;
  SumRowsPlain(rows, w, count, n, sums);
}

// One target pixel from its columns' sums (`count` even): rounded, held to 0..255 and,
// as premultiplied colour must be, to its alpha.
inline uint32_t Pixel(const int16_t* in, const int16_t* w, int count) {
  constexpr int kShift = kWeightBits + kSumFraction;
#if defined(__SSE2__)
  __m128i v = _mm_set1_epi32(1 << (kShift - 1));
  for (int k = 0; k < count; k += 2) {
    // Two pixels' channels side by side, times their two weights.
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * k));
    int32_t pair;
    std::memcpy(&pair, w + k, 4);
    v = _mm_add_epi32(
        v, _mm_madd_epi16(_mm_unpacklo_epi16(p, _mm_srli_si128(p, 8)), _mm_set1_epi32(pair)));
  }
  __m128i c = _mm_srai_epi32(v, kShift);
  c = _mm_packs_epi32(c, c);
  c = _mm_max_epi16(c, _mm_setzero_si128());
  c = _mm_min_epi16(c, _mm_shufflelo_epi16(c, 0xFF));
  c = _mm_packus_epi16(c, c);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(c));
#else
  int32_t v[4] = {1 << (kShift - 1), 1 << (kShift - 1), 1 << (kShift - 1), 1 << (kShift - 1)};
  for (int k = 0; k < count; ++k)
    for (int ch = 0; ch < 4; ++ch) v[ch] += int32_t{w[k]} * in[4 * k + ch];
  int c[4];
  for (int ch = 0; ch < 4; ++ch) c[ch] = std::clamp(v[ch] >> kShift, 0, 255);
  uint8_t bytes[4];
  for (int ch = 0; ch < 4; ++ch) bytes[ch] = static_cast<uint8_t>(std::min(c[ch], c[3]));
  uint32_t p;
  std::memcpy(&p, bytes, 4);
  return p;
#endif
}

// Target rows [rowBegin, rowEnd) of the part: the source rows each reads are summed
// by their weights over the columns any target pixel reads, then the columns.
void RenderRows(const QImage& source, const Taps& across, const Taps& down, bool plain,
                uint8_t* out, qsizetype outStride, int rowBegin, int rowEnd) {
  const int low = across.low;
  const int columns = across.high - across.low;
  // One pixel more, of zeros: the padding weight of the last column reads it.
  std::vector<int16_t> sums(static_cast<size_t>(columns + 1) * 4);
  std::vector<const uint8_t*> rows;
  const int n = static_cast<int>(across.first.size());
  for (int row = rowBegin; row < rowEnd; ++row) {
    const int first = down.first[row];
    const int16_t* w = &down.weights[down.offset[row]];
    int count = down.count[row];
    if (w[count - 1] == 0) --count;  // the padding reads no row
    rows.clear();
    for (int k = 0; k < count; ++k)
      rows.push_back(source.constScanLine(first + k) + static_cast<size_t>(low) * 4);
    SumRows(rows.data(), w, count, columns * 4, sums.data(), plain);
    auto* target = reinterpret_cast<uint32_t*>(out + row * outStride);
    const int16_t* in = sums.data();
    if (across.most == 2) {  // enlarged, or reduced a little: the count known, the loop gone
      for (int x = 0; x < n; ++x)
        target[x] = Pixel(in + 4 * (across.first[x] - low), &across.weights[2 * x], 2);
    } else {
      for (int x = 0; x < n; ++x)
        target[x] = Pixel(in + 4 * (across.first[x] - low), &across.weights[across.offset[x]],
                          across.count[x]);
    }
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

QImage Resampler::Render(const QImage& source, const Placement& p, const QRect& part, bool plain) {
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
  InBands(part.height(), cost, [&](int begin, int end) {
    RenderRows(source, across, down, plain, bits, stride, begin, end);
  });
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
