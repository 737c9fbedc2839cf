// libFuzzer target for the JPEG unit (FuzzedUnit.h); a JPEG comes out opaque, always.
#include "FuzzedUnit.h"
#include "platform/codec/JpegFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::DecodeAndCheck(platform::codec::JpegFormat(), data, size, /*alwaysOpaque=*/true);
  return 0;
}
