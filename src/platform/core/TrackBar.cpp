// The track bar's rules that need no window: where its ticks stand, and the user's
// scroll handed to the element. The slider itself is the backend's (qt/TrackBar.cpp).

#include "platform/TrackBar.h"

#include "platform/core/Guarded.h"

namespace platform {

namespace {
// A frequency that would give more ticks than this gives one at each end.
constexpr int64_t kMostTicks = 10000;
}  // namespace

void TrackBar::SetFrequency(int value) {
  frequency_ = value;
  Invalidate();
}

std::vector<int> TrackBar::Ticks() const {
  std::vector<int> ticks;
  if (frequency_ < 1) return ticks;
  const int64_t min = Min(), max = Max();
  const int64_t step = (max - min) / frequency_ <= kMostTicks ? frequency_ : max - min;
  for (int64_t v = min; v < max && step > 0; v += step) ticks.push_back(static_cast<int>(v));
  ticks.push_back(static_cast<int>(max));
  return ticks;
}

void TrackBar::Scrolled() {
  const Delegate<void()> change = OnChange;
  if (change) Guarded([&] { change(); });
}

void TrackBar::TakeParentColor() {
  SetParentColor(true);
}

}  // namespace platform
