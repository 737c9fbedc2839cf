#pragma once
// A track bar that sends its position through onPosition every time the user moves
// it; a vertical one counts from the bottom.

#include "elements/WinVCL.h"
#include "platform/TrackBar.h"

class TZVTrackBarVCL : public TWinVCL {
 public:
  explicit TZVTrackBarVCL(platform::PlacementRecord* parentRecord);

  // ---- settings
  int32_t Max = 0;
  int32_t Min = 0;
  int32_t Position = 0;
  int32_t ThumbLength = 0;
  uint8_t TickMarks = 0;    // 0 below or right, 1 above or left, 2 both; others as 0
  uint8_t Orientation = 0;  // 0 horizontal, 1 vertical
  int32_t TickDivisor = 0;  // the tick spacing is (abs Min + abs Max) div this

  // ---- pins
  TEventLink onPosition;  // the position, as an integer

  void Build() override;

  platform::TrackBar* Bar = nullptr;  // owned by ParentControl

 private:
  void Changed();
  Binding barChange_;  // the bar's OnChange
};
