// libFuzzer target for the JPEG unit (FuzzedUnit.h); a JPEG comes out opaque, always.
// The same bytes are also watched as they would arrive, in pieces of a size the first
// byte picks, asked after each what can be shown.
#include <algorithm>

#include "FuzzedUnit.h"
#include "platform/codec/JpegFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::codec::JpegFormat unit;
  fuzzing::DecodeAndCheck(unit, data, size, /*alwaysOpaque=*/true);
  if (size == 0) return 0;
  platform::codec::DecodeOptions options;
  options.maxPixelBytes = int64_t{4} << 20;
  options.shownWidth = options.shownHeight = 64;
  const auto watch = unit.WatchArrival(options);
  const size_t piece = size_t{data[0]} * 16 + 1;
  for (size_t at = 0; at < size; at += piece) {
    if (!watch->Feed({data + at, std::min(piece, size - at)})) break;
    // What is shown is opaque words, every one of them.
    const platform::codec::Arrival arrival = watch->Arrived();
    if (arrival.pixels != nullptr) fuzzing::CheckWords(*arrival.pixels, /*opaque=*/true);
  }
  return 0;
}
