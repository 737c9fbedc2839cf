#include "platform/codec/png/Unfilter.h"

#include <cstdlib>
#include <initializer_list>

namespace platform::codec::png {

namespace {

// The plain loops: the reference every vector kernel is tested against.
template <int Bpp>
void PlainSub(uint8_t* row, const uint8_t*, size_t n) {
  const uint8_t* left = row - Bpp;  // in the lead for the first pixel
  for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + left[i]);
}

template <int Bpp>
void PlainUp(uint8_t* row, const uint8_t* prev, size_t n) {
  for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
}

template <int Bpp>
void PlainAverage(uint8_t* row, const uint8_t* prev, size_t n) {
  const uint8_t* left = row - Bpp;
  for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + ((left[i] + prev[i]) >> 1));
}

inline int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

template <int Bpp>
void PlainPaeth(uint8_t* row, const uint8_t* prev, size_t n) {
  const uint8_t *left = row - Bpp, *upLeft = prev - Bpp;
  for (size_t i = 0; i < n; ++i)
    row[i] = static_cast<uint8_t>(row[i] + PaethPredictor(left[i], prev[i], upLeft[i]));
}

template <int Bpp>
constexpr UnfilterKernels kPlain{&PlainSub<Bpp>, &PlainUp<Bpp>, &PlainAverage<Bpp>,
                                 &PlainPaeth<Bpp>};

UnfilterKernels PlainKernels(int bpp) {
  switch (bpp) {
    case 1:
      return kPlain<1>;
    case 2:
      return kPlain<2>;
    case 3:
      return kPlain<3>;
    case 4:
      return kPlain<4>;
    case 5:
      return kPlain<5>;
    case 6:
      return kPlain<6>;
    case 7:
      return kPlain<7>;
    default:
      return kPlain<8>;
  }
}

}  // namespace

bool Supports(VectorLevel level) {
#if defined(__x86_64__) && defined(IMAGEVCL_PNG_VECTOR)
  switch (level) {
    case VectorLevel::kPlain:
    case VectorLevel::kSse2:
      return true;
    case VectorLevel::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case VectorLevel::kAvx2:
      return __builtin_cpu_supports("avx2");
  }
  return false;
#else
  return level == VectorLevel::kPlain;
#endif
}

VectorLevel BestVectorLevel() {
  for (VectorLevel l : {VectorLevel::kAvx2, VectorLevel::kSsse3, VectorLevel::kSse2})
    if (Supports(l)) return l;
  return VectorLevel::kPlain;
}

const char* VectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::kSse2:
      return "sse2";
    case VectorLevel::kSsse3:
      return "ssse3";
    case VectorLevel::kAvx2:
      return "avx2";
    default:
      return "plain";
  }
}

UnfilterKernels KernelsFor(int bpp, VectorLevel level) {
  UnfilterKernels k = PlainKernels(bpp);
#if defined(__x86_64__) && defined(IMAGEVCL_PNG_VECTOR)
  if (!Supports(level)) return k;
  switch (level) {
    case VectorLevel::kSse2:
      VectorKernelsSse2(bpp, &k);
      break;
    case VectorLevel::kSsse3:
      VectorKernelsSsse3(bpp, &k);
      break;
    case VectorLevel::kAvx2:
      VectorKernelsAvx2(bpp, &k);
      break;
    default:
      break;
  }
#endif
  return k;
}

}  // namespace platform::codec::png
