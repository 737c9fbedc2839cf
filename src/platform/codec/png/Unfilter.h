#pragma once
// Undoing the per-row filters of PNG image data, in place, with kernels for the
// processor the program runs on. A row is handed over as `bytes` filtered bytes whose
// previous row (already unfiltered, zeros above the first row) is `prev`; both have
// kUnfilterLead zero bytes before them, so the pixel left of the first reads as zero,
// and kUnfilterSlack bytes after them that a kernel may read and overwrite.

#include <cstddef>
#include <cstdint>

namespace platform::codec::png {

constexpr size_t kUnfilterLead = 16;
constexpr size_t kUnfilterSlack = 64;

using UnfilterRowFn = void (*)(uint8_t* row, const uint8_t* prev, size_t bytes);

// One kernel per filter type (None needs none) for one pixel size in bytes.
struct UnfilterKernels {
  UnfilterRowFn sub;
  UnfilterRowFn up;
  UnfilterRowFn average;
  UnfilterRowFn paeth;
};

enum class VectorLevel { kPlain, kSse2, kSsse3, kAvx2 };

// The best level this processor runs.
VectorLevel BestVectorLevel();
// True when this processor runs `level`'s code.
bool Supports(VectorLevel level);
const char* VectorLevelName(VectorLevel level);

// The kernels for pixels of `bpp` bytes (1-8) at `level`: vector code for the sizes
// that have it (3, 4, 6 and 8 bytes), the plain loops for the rest and off x86-64.
UnfilterKernels KernelsFor(int bpp, VectorLevel level);

// Undoes filter type `filter` on one row; false for a filter type that does not exist.
inline bool UnfilterRow(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t bytes,
                        const UnfilterKernels& k) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      k.sub(row, prev, bytes);
      return true;
    case 2:
      k.up(row, prev, bytes);
      return true;
    case 3:
      k.average(row, prev, bytes);
      return true;
    case 4:
      k.paeth(row, prev, bytes);
      return true;
    default:
      return false;
  }
}

// The vector sets, each compiled with its own instruction flags; false when the set
// has no kernels of its own for `bpp` (the caller keeps the plain ones).
bool VectorKernelsSse2(int bpp, UnfilterKernels* out);
bool VectorKernelsSsse3(int bpp, UnfilterKernels* out);
bool VectorKernelsAvx2(int bpp, UnfilterKernels* out);

}  // namespace platform::codec::png
