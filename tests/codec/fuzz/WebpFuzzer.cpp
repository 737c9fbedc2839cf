// libFuzzer target for the WebP unit (FuzzedUnit.h).
#include "FuzzedUnit.h"
#include "platform/codec/WebpFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::DecodeAndCheck(platform::codec::WebpFormat(), data, size);
  return 0;
}
