#pragma once
// A line of text with a background colour (or none), sized to its text on request.
// Made with a handle window: an empty 0 x 0 window beside it, made first in the same
// parent, whose window id stands for the label wherever a window handle is wanted.
// The label reports the mouse entering and leaving it and each paint after it has
// handled them.

#include <cstdint>
#include <string>

#include "platform/Control.h"

namespace platform {

class Label : public Control {
 public:
  explicit Label(Control* owner);
  ~Label() override;

  Control* HandleWindow() const { return handleWindow_; }
  uintptr_t WindowHandle() const { return windowHandle_; }

  // UTF-8. With AutoSize on, every new text sizes the label to it.
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  // While the text equals the name, the text follows a new name (both start empty).
  void SetName(const std::string& name);

  // 0 left, 1 right, 2 centred; other values act as 0.
  uint8_t Alignment() const { return alignment_; }
  void SetAlignment(uint8_t alignment);
  // 0 top, 1 centred, 2 bottom; other values act as 0.
  uint8_t Layout() const { return layout_; }
  void SetLayout(uint8_t layout);

  // The label takes its text's size, as far as its alignment in the parent lets it:
  // aligned to the top or bottom only the height follows, to the left or right only
  // the width, filling the parent neither. On at first; switching it on sizes at once.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);  // no background: the parent shows behind the text

  Slot<void()> OnClick;  // once per click of the left button
  // Called after the label has handled the mouse entering or leaving it, and after
  // each paint.
  Slot<void()> OnMouseEnterHook;
  Slot<void()> OnMouseLeaveHook;
  Slot<void()> OnAfterPaint;

 private:
  friend class LabelWidget;
  Label(Control* handleWindow, Control* owner);
  static Control* MakeHandleWindow(Control* owner);
  void AdjustBounds();
  Size TextSize() const;  // the text's extent in the label's font
  void ApplyColor() override;
  void ApplyFont() override;

  Control* handleWindow_;
  uintptr_t windowHandle_;
  std::string text_;
  uint8_t alignment_ = 0;
  uint8_t layout_ = 0;
  bool autoSize_ = true;
  bool transparent_ = false;
  bool colouring_ = false;  // the background colour is being applied
};

}  // namespace platform
