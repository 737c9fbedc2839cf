#pragma once
// A control of the platform: a window on the screen with the common properties of a
// desktop class library, a replaceable window procedure and child arrangement by
// alignment and anchors. Owned by its parent control (and the form by the
// application); elements only keep references.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Messages.h"
#include "runtime/Slot.h"

namespace platform {

class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Whether a control still exists: elements may outlive the controls they made.
  static bool IsAlive(const Control* control);

  // Identity and hierarchy.
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  Control* Parent() const { return parent_; }
  // The controls placed in this one, in creation order.
  const std::vector<Control*>& Children() const { return children_; }
  // Moves the control into another control's client area, keeping its bounds.
  void SetParent(Control* parent);
  // A form's window id on the screen; a child's identifier, its own for its life.
  uintptr_t Handle() const;

  // Bounds, relative to the parent's client area; for a form, its outer frame.
  int Left() const { return bounds_.left; }
  int Top() const { return bounds_.top; }
  int Width() const { return bounds_.width; }
  int Height() const { return bounds_.height; }
  Rect Bounds() const { return bounds_; }
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);
  void SetBounds(int left, int top, int width, int height);
  virtual Size ClientSize() const;

  // Colour: 0x00BBGGRR, or 0xFF000000 + a system colour index.
  uint32_t Color() const { return color_; }
  void SetColor(uint32_t color);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool on);

  // Font. Style bits: 0 bold, 1 italic, 2 underline, 3 strike-out.
  void SetFontName(const std::string& name);
  void SetFontSize(int points);
  void SetFontColor(uint32_t color);
  void SetFontStyle(uint8_t style);
  uint32_t FontColor() const { return fontColor_; }
  uint8_t FontStyle() const { return fontStyle_; }
  std::string FontFamily() const;  // the face actually used

  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const;
  void SetEnabled(bool on);
  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool on);

  // Arrangement inside the parent.
  Align GetAlign() const { return align_; }
  void SetAlign(Align align);
  AnchorSet Anchors() const { return anchors_; }
  void SetAnchors(AnchorSet anchors);
  Margins GetMargins() const { return margins_; }
  void SetMargins(const Margins& m);
  bool AlignWithMargins() const { return alignWithMargins_; }
  void SetAlignWithMargins(bool on);
  Constraints GetConstraints() const { return constraints_; }
  void SetConstraints(const Constraints& c);

  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool on);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool on);
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order);

  // The window procedure: every message passes through it before the control
  // handles it; one that ends in DefaultWindowProc lets the control go on.
  TWindowProc WindowProc() const { return windowProc_; }
  void SetWindowProc(TWindowProc proc) { windowProc_ = proc; }
  TWindowProc DefaultProc() { return TWindowProc::Bind<&Control::DefaultWindowProc>(this); }
  void DefaultWindowProc(TMessage& message);

  // The control's own notifications.
  Slot<void(uint32_t shift, int x, int y)> OnMouseMove;

  void Invalidate();
  void Repaint();  // paints at once
  void SetFocus();

  // The toolkit's window behind a control, and how the backend reaches it: only the
  // backend knows what they are.
  class Window;
  struct Backend;

 protected:
  // window: the control's window, made by the backend and owned by the toolkit's parent.
  Control(Window* window, Control* parent);
  // Bounds the window took on its own (a window manager moved or sized it).
  void TakeBounds(const Rect& r);
  virtual void ApplyGeometry(const Rect& r);  // places the widget for bounds r
  virtual void ApplyColor();                  // paints the background in Color
  virtual void ApplyFont();
  virtual void ApplyVisible(bool on);
  virtual void WindowResized() {}  // a top-level window was sized from outside
  void ArrangeChildren();
  void ApplyColorToChildren();

 private:
  void SetGivenBounds(const Rect& r);
  void Realign();  // the parent arranges its children again
  void ArrangeOnce();
  // Returns true when the procedure did not pass the message on to the control.
  bool Dispatch(TMessage& message);

  // The window behind the control, as the backend keeps it (these are defined there).
  // Takes the window into the parent's client area, starts turning its events into
  // messages, and reads the bounds and the font it was made with.
  void AttachWindow();
  // Into the new parent's client area, or out of any, shown as the control is.
  void MoveWindow();
  // The window goes with the control, unless the toolkit has already destroyed it.
  void ReleaseWindow();

  struct Events;
  struct EventsGone {
    void operator()(Events* events) const;
  };
  Window* window_;
  Window* client_;  // where children go: the window itself unless it has an inner area
  Control* parent_;
  std::vector<Control*> children_;  // creation order
  std::unique_ptr<Events, EventsGone> events_;
  uintptr_t id_;  // the handle of a child
  std::string name_;

  Rect bounds_;   // as arranged
  Rect given_;    // as last given directly
  Size givenIn_;  // the parent's client size when given_ was set
  Align align_ = Align::None;
  AnchorSet anchors_ = AnchorLeft | AnchorTop;
  Margins margins_{3, 3, 3, 3};
  bool alignWithMargins_ = false;
  Constraints constraints_;
  bool arranging_ = false;
  bool rearrange_ = false;

  uint32_t color_ = 0xFF00000F;  // button face
  bool parentColor_ = false;
  std::string fontName_;
  int fontSize_ = 8;
  uint32_t fontColor_ = 0xFF000012;  // button text
  uint8_t fontStyle_ = 0;
  bool visible_ = true;
  bool doubleBuffered_ = false;
  std::string hint_;
  bool showHint_ = false;
  bool tabStop_ = false;
  int tabOrder_ = 0;

  TWindowProc windowProc_;
  bool passedOn_ = false;
};

// Sends a message to the control's window procedure and returns its result.
intptr_t SendMessage(Control* control, uint32_t msg, uintptr_t wParam, intptr_t lParam);

// A plain windowed control: a container with a background colour.
class WinControl : public Control {
 public:
  explicit WinControl(Control* parent);
};

}  // namespace platform
