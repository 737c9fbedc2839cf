#pragma once
// A bar beside a control, on the side of the control's alignment, with which the
// user drags the control's size, and a button on it that collapses the control and
// brings it back.

#include "platform/Control.h"

namespace platform {

class Splitter : public Control {
 public:
  explicit Splitter(Control* parent);
  ~Splitter() override;

  enum class ButtonAlign : uint8_t { LeftTop = 0, Center = 1, RightBottom = 2 };
  enum class ButtonWidthType : uint8_t { Pixels = 0, Percentage = 1 };

  // The bar's thickness across its side.
  void SetSize(int size);
  int GetSize() const { return size_; }
  // Collapsed: the control is shrunk to nothing; false brings it back to its size.
  void SetIsSnapped(bool snapped);
  bool IsSnapped() const { return snapped_; }
  void SetButtonCursor(int cursor);  // the class library's cursor numbers
  int ButtonCursor() const { return buttonCursor_; }
  void SetButtonVisible(bool on);
  void SetButtonAlign(ButtonAlign a);
  void SetButtonPosition(int position);
  void SetButtonWidthType(ButtonWidthType t);
  void SetButtonWidth(int width);
  void SetAutoHighlightColor(bool on);
  void SetArrowColor(uint32_t c);
  void SetButtonColor(uint32_t c);
  void SetButtonHighlightColor(uint32_t c);
  void SetTextureColor1(uint32_t c);
  void SetTextureColor2(uint32_t c);
  void SetAllowDrag(bool on);
  bool AllowDrag() const { return allowDrag_; }
  // The control it sizes; the bar stands on the side of the control's alignment.
  void SetAlignControl(Control* control);
  Control* AlignControl() const { return control_; }

  // The bar first takes its place beside the control on that side, so that the
  // parent's arrangement puts it next to the control.
  void SetAlign(Align align);

  // The button's rectangle on the bar, in the bar's coordinates.
  Rect ButtonRect() const;

 private:
  friend class SplitterWidget;
  void ApplyGeometry(const Rect& r) override;
  // The side of the control the bar is on; None while the bar has no side.
  Align Side() const;
  bool Upright() const { return Side() == Align::Left || Side() == Align::Right; }
  void Place(Align side);
  void GiveBounds(const Rect& r);
  // The control's size across the side, its largest allowed value, and setting it.
  int Extent() const;
  int MaxExtent() const;
  void SetExtent(int extent);
  // Brings the control to the snapped state: collapsed or given its size back.
  void SyncSnap();
  bool HasControl() const;
  void MouseDown(int x, int y);
  void MouseMove(int x, int y, bool leftDown);
  void MouseUp(int x, int y);
  void MouseLeave();
  // The pointer's shape may differ now (the backend's window shows it).
  void CursorChanged();

  bool viewAlive_ = true;  // the bar's window still stands
  // The side and control the bar's bounds were last given for, and those bounds.
  Align placedFor_ = Align::None;
  const Control* placedBy_ = nullptr;
  Rect placed_;
  bool aligning_ = false;   // SetAlign has placed the bar for the side it sets
  bool collapsed_ = false;  // the control is shrunk now, restoreSize_ holds its size
  bool dragging_ = false;
  bool pressedButton_ = false;
  bool hot_ = false;  // the pointer is over the button
  int grabOffset_ = 0;
  int size_ = 3;
  bool snapped_ = false;
  int restoreSize_ = 0;
  int buttonCursor_ = 0;
  bool buttonVisible_ = true;
  ButtonAlign buttonAlign_ = ButtonAlign::Center;
  int buttonPosition_ = 0;
  ButtonWidthType buttonWidthType_ = ButtonWidthType::Pixels;
  int buttonWidth_ = 100;
  bool autoHighlight_ = false;
  uint32_t arrowColor_ = 0x800000, buttonColor_ = 0xFF00000F, buttonHighlight_ = 0xFFCFCF,
           texture1_ = 0xFF000014, texture2_ = 0xFF000010;
  bool allowDrag_ = true;
  Control* control_ = nullptr;
};

}  // namespace platform
