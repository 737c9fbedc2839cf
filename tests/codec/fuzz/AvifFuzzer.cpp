// libFuzzer target for the AVIF unit (FuzzedUnit.h), on one thread: a fuzzer's input is
// small, and the unit's threads would only blur where a fault lies.
#include "FuzzedUnit.h"
#include "platform/codec/AvifFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const platform::codec::AvifFormat unit(1);
  fuzzing::DecodeAndCheck(unit, data, size);
  return 0;
}
