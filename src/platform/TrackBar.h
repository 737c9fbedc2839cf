#pragma once
// A track bar: a thumb that the user moves along a range of whole numbers, with
// tick marks beside it. The parent paints behind it; while the thumb is dragged a
// tooltip shows the position. The range starts as 0 to 10 at position 0.

#include <cstdint>
#include <vector>

#include "platform/Control.h"

namespace platform {

class TrackBar : public Control {
 public:
  explicit TrackBar(Control* parent);
  ~TrackBar() override;

  // A minimum above the current maximum is ignored, as is a maximum below the
  // current minimum; the position always stays inside the range.
  int Min() const;
  int Max() const;
  int Position() const;
  void SetMin(int value);
  void SetMax(int value);
  // Both ends at once, whatever the range was; a maximum below the minimum gives
  // the range of the minimum alone.
  void SetRange(int min, int max);
  void SetPosition(int value);

  // The step of Page Up, Page Down and clicks beside the thumb (starts at 2), and
  // of the arrow keys (starts at 1).
  int PageSize() const;
  void SetPageSize(int value);
  int LineSize() const;
  void SetLineSize(int value);

  // Tick spacing: ticks at Min, Min + f, Min + 2f ... and at Max. Below 1: no ticks.
  // Spacings that would give more than 10000 ticks leave only the two ends.
  int Frequency() const { return frequency_; }
  void SetFrequency(int value);
  std::vector<int> Ticks() const;  // the values that have a tick

  // Where the ticks stand: 0 below (horizontal) or right (vertical), 1 above or left,
  // 2 both sides; any other value acts as 0.
  uint8_t TickMarks() const { return tickMarks_; }
  void SetTickMarks(uint8_t where);

  // The thumb's size across the bar in pixels; 0: the desktop's own.
  int ThumbLength() const { return thumbLength_; }
  void SetThumbLength(int pixels);

  // 0 horizontal (minimum at the left), 1 vertical (minimum at the top); other
  // values act as 0.
  uint8_t Orientation() const { return orientation_; }
  void SetOrientation(uint8_t orientation);

  Rect ThumbRect() const;  // in the control's own coordinates

  // After every scroll action of the user, also one that left the position as it
  // was: each move of the dragged thumb, each arrow, page, Home and End key, each
  // page step of a button pressed beside the thumb (held, it pages on until the thumb
  // reaches the pointer, and then sends nothing more), the wheel, and the end of each
  // drag or click. Never for changes made through the setters.
  Slot<void()> OnChange;

 private:
  friend class TrackBarWidget;
  void Scrolled();
  void TakeParentColor();  // as every time the window is made
  void ApplyColor() override;

  int frequency_ = 1;
  uint8_t tickMarks_ = 0;
  int thumbLength_ = 0;
  uint8_t orientation_ = 0;
};

}  // namespace platform
