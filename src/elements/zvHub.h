#pragma once
// Fans one event out to its outputs in order, each output getting its own copy.

#include <vector>

#include "runtime/Share.h"

class TZVHub {
 public:
  // Settings: InCount first, then the output count (a 16-bit count; the array
  // takes all of it, OutCount keeps its low 8 bits).
  uint8_t InCount = 0;
  void SetOutCount(uint16_t count);
  uint8_t OutCount() const { return outCount_; }

  // Pins.
  std::vector<TEventLink> onEvent;  // onEvent[i - 1] is output i
  void doEvent(TData& data, uint16_t index);

 private:
  uint8_t outCount_ = 0;
};
