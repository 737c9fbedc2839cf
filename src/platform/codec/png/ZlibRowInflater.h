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
  ZlibRowInflater();
  ~ZlibRowInflater();
  ZlibRowInflater(const ZlibRowInflater&) = delete;
  ZlibRowInflater& operator=(const ZlibRowInflater&) = delete;

  // False for a broken stream, one that ends before the image data does, a row with a
  // filter type that does not exist, or no memory for zlib.
  bool Feed(std::span<const uint8_t> in, PngScanlines& rows);

 private:
  z_stream z_{};
  bool ready_ = false;
};

}  // namespace platform::codec::png
