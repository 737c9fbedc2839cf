#include "elements/zvHub.h"

void TZVHub::SetOutCount(uint16_t count) {
  onEvent.resize(count);
  outCount_ = static_cast<uint8_t>(count);
}

void TZVHub::doEvent(TData& data, uint16_t) {
  for (size_t i = 0; i < outCount_; ++i) FireEventData(onEvent[i], data);
}
