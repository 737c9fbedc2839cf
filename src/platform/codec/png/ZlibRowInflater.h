#pragma once
// zlib's streaming inflate feeding PNG rows: takes the compressed bytes in pieces of
// any size and inflates straight into the rows, stopping once the image data is
// complete (what follows in the stream is never inflated, so a stream that inflates
// to more than the picture costs nothing more).

#include <zlib.h>

#include <cstdint>
#include <span>

#include "platform/codec/png/PngScanlines.h"

namespace platform::codec::png {

class ZlibRowInflater {
 public:
  // What one of these allocates: zlib's inflate state and its 32 KiB window.
  static constexpr uint64_t kMemoryBytes = sizeof(z_stream) + (uint64_t{48} << 10);

  ZlibRowInflater();
  ~ZlibRowInflater();
  ZlibRowInflater(const ZlibRowInflater&) = delete;
  ZlibRowInflater& operator=(const ZlibRowInflater&) = delete;

  // False for a broken stream, one that ends before the image data does, a row with a
  // filter type that does not exist, no memory for zlib, or a load given up (the
  // rows' cancel flag, read at least every MiB inflated).
  bool Feed(std::span<const uint8_t> in, PngScanlines& rows);

 private:
  z_stream z_{};
  bool ready_ = false;
};

}  // namespace platform::codec::png
