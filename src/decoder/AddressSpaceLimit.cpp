#include "decoder/AddressSpaceLimit.h"

#include <sys/resource.h>

#include <algorithm>
#include <thread>

namespace decoder {

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// What the process maps to run besides the picture, measured as its peak address space
// over small pictures of every format (about 150 MiB: the program with Qt Gui and the
// image format plug-ins, the modules with libheif, its codecs and libjxl, the heap's
// one arena), with room to spare; and for each worker thread a library starts (libjxl
// and dav1d start one a processor), its 8 MiB stack and its share of the work.
constexpr uint64_t kBaseBytes = uint64_t{192} << 20;
constexpr uint64_t kPerThreadBytes = uint64_t{16} << 20;

uint64_t RunBytes() {
  const uint64_t threads = std::max(1u, std::thread::hardware_concurrency());
  return kBaseBytes + threads * kPerThreadBytes;
}

}  // namespace
#endif

void LimitAddressSpace(int64_t maxPixelBytes) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of shadow memory up front: any limit near what
  // the decode needs would stop the process at once. The sanitizer builds go without.
  (void)maxPixelBytes;
#else
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0) return;
  const uint64_t picture = maxPixelBytes > 0 ? static_cast<uint64_t>(maxPixelBytes) : 0;
  const uint64_t run = RunBytes();
  const uint64_t wanted = picture > RLIM_INFINITY - run ? RLIM_INFINITY : run + picture;
  // Never above the hard limit, which only a privileged process could raise.
  limit.rlim_cur = std::min<uint64_t>(wanted, limit.rlim_max);
  setrlimit(RLIMIT_AS, &limit);
#endif
}

}  // namespace decoder
