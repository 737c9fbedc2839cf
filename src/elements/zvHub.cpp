#include "elements/zvHub.h"

void TZVHub::SetOutCount(uint16_t count) {
  onEvent.resize(count);
  outCount_ = static_cast<uint8_t>(count);
}

void TZVHub::doEvent(TData& data, uint16_t) {
  // Bounded by the outputs that exist too, read anew each step: onEvent is public and
  // a receiver may resize it, so each link is fired from a copy.
  for (size_t i = 0; i < outCount_ && i < onEvent.size(); ++i) {
    const TEventLink link = onEvent[i];
    FireEventData(link, data);
  }
}
