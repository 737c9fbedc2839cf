// libFuzzer target for the WebP unit (FuzzedUnit.h), given the body whole and then cut
// short where its last byte says, so that a cut animation's first frame and the frames
// that came whole are fuzzed from every seed.
#include "FuzzedUnit.h"
#include "platform/codec/WebpFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::codec::WebpFormat unit;
  fuzzing::DecodeAndCheck(unit, data, size);
  if (size > 2) fuzzing::DecodeAndCheck(unit, data, 1 + (size - 2) * data[size - 1] / 255);
  return 0;
}
