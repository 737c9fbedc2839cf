#include "elements/zvTrackBarVCL.h"

#include <string>

namespace {
const char* const kNamePrefix = "TrackBar";
int32_t trackBarCounter = 0;  // numbers the default names of track bars

// abs(a) + abs(b) div d on signed 32-bit numbers: the absolute values and the sum
// wrap as the machine's do, the quotient truncates toward zero.
int32_t TickFrequency(int32_t a, int32_t b, int32_t d) {
  auto magnitude = [](int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  };
  const auto sum = static_cast<int32_t>(magnitude(a) + magnitude(b));
  if (d == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(sum));
  return sum / d;
}

// max + min - position, wrapping as a signed 32-bit sum does.
int32_t Mirrored(int32_t max, int32_t min, int32_t position) {
  return static_cast<int32_t>(static_cast<uint32_t>(max) + static_cast<uint32_t>(min) -
                              static_cast<uint32_t>(position));
}
}  // namespace

TZVTrackBarVCL::TZVTrackBarVCL(platform::PlacementRecord* parentRecord) : TWinVCL(parentRecord) {}

void TZVTrackBarVCL::Build() {
  // 1-4. the control, its name, its window
  ++trackBarCounter;
  Bar = new platform::TrackBar(ParentControl);
  Bar->SetName(!Name.empty() ? Name : kNamePrefix + std::to_string(trackBarCounter));
  Control = Bar;
  Placement->Tag = Bar;
  Handle = Bar->Handle();
  // 5. shape
  Bar->SetTickMarks(TickMarks);
  Bar->SetThumbLength(ThumbLength);
  Bar->SetOrientation(Orientation);
  // 6. the common settings
  BuildBase();
  // 7. range, then position, which the range keeps inside it. The two ends are set
  // together: one after the other, a minimum above the bar's first maximum (10)
  // would be lost.
  Bar->SetRange(Min, Max);
  Bar->SetPosition(Position);
  // 8. Page Up, Page Down and clicks beside the thumb; the arrows keep a step of 1
  Bar->SetPageSize(30);
  // 9. The spacing comes from the settings, not from the width of the range. A
  // divisor of 0 gives no ticks instead of a division fault.
  Bar->SetFrequency(TickDivisor != 0 ? TickFrequency(Min, Max, TickDivisor) : 0);
  // 10. the minimum of a vertical bar is at its top: the setting counts from the bottom
  if (Orientation == 1) Bar->SetPosition(Mirrored(Bar->Max(), Bar->Min(), Bar->Position()));
  // 11. attached last, so that the build itself sends nothing
  Bar->SetDoubleBuffered(false);
  Bar->OnChange.Bind<&TZVTrackBarVCL::Changed>(this, barChange_);
  Bar->Repaint();
}

void TZVTrackBarVCL::Changed() {
  if (Orientation == 1)
    FireEventInt(onPosition, Mirrored(Bar->Max(), Bar->Min(), Bar->Position()));
  else
    FireEventInt(onPosition, Bar->Position());
}
