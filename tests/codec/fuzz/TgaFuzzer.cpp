// libFuzzer target for our TGA unit (FuzzedUnit.h).
#include "FuzzedUnit.h"
#include "platform/codec/TgaFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::DecodeAndCheck(platform::codec::TgaFormat(), data, size);
  return 0;
}
