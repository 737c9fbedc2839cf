// The splitter's rules: where the bar stands beside its control, how far a drag may
// size the control, the button on the bar and the collapsed state. Its window, which
// paints the bar and hands it the mouse, is the backend's (qt/SplitterWidget.cpp).

#include "platform/Splitter.h"

#include <algorithm>

namespace platform {

namespace {

bool Contains(const Rect& r, int x, int y) {
  return x >= r.left && x < r.right() && y >= r.top && y < r.bottom();
}

Align SideOf(Align align) {
  switch (align) {
    case Align::Top:
    case Align::Bottom:
    case Align::Left:
    case Align::Right:
      return align;
    default:
      return Align::None;
  }
}

}  // namespace

void Splitter::SetSize(int size) {
  size_ = std::max(0, size);
  if (Side() == Align::None || Side() != placedFor_ || !HasControl() || placedBy_ != control_) {
    Place(Side());
    return;
  }
  // Placed already: only the thickness changes, the position that orders the bar
  // among its neighbours stays as it was given (the control may have grown since).
  Rect r = placed_;
  switch (Side()) {
    case Align::Top:
      r.height = size_;
      break;
    case Align::Bottom:
      r = {r.left, r.bottom() - size_, r.width, size_};
      break;
    case Align::Left:
      r.width = size_;
      break;
    default:
      r = {r.right() - size_, r.top, size_, r.height};
      break;
  }
  GiveBounds(r);
}

void Splitter::SetIsSnapped(bool snapped) {
  snapped_ = snapped;
  SyncSnap();
  Invalidate();
}

void Splitter::SetButtonCursor(int cursor) {
  buttonCursor_ = cursor;
  CursorChanged();
}

void Splitter::SetButtonVisible(bool on) {
  buttonVisible_ = on;
  if (!on) hot_ = false;
  Invalidate();
}

void Splitter::SetButtonAlign(ButtonAlign a) {
  buttonAlign_ = a;
  Invalidate();
}

void Splitter::SetButtonPosition(int position) {
  buttonPosition_ = position;
  Invalidate();
}

void Splitter::SetButtonWidthType(ButtonWidthType t) {
  buttonWidthType_ = t;
  Invalidate();
}

void Splitter::SetButtonWidth(int width) {
  buttonWidth_ = width;
  Invalidate();
}

void Splitter::SetAutoHighlightColor(bool on) {
  autoHighlight_ = on;
  Invalidate();
}

void Splitter::SetArrowColor(uint32_t c) {
  arrowColor_ = c;
  Invalidate();
}

void Splitter::SetButtonColor(uint32_t c) {
  buttonColor_ = c;
  Invalidate();
}

void Splitter::SetButtonHighlightColor(uint32_t c) {
  buttonHighlight_ = c;
  Invalidate();
}

void Splitter::SetTextureColor1(uint32_t c) {
  texture1_ = c;
  Invalidate();
}

void Splitter::SetTextureColor2(uint32_t c) {
  texture2_ = c;
  Invalidate();
}

void Splitter::SetAllowDrag(bool on) {
  allowDrag_ = on;
  if (!on) dragging_ = false;
  CursorChanged();
}

void Splitter::SetAlignControl(Control* control) {
  // A control collapsed by this bar gets its size back before the bar moves on.
  if (control != control_ && collapsed_) {
    if (HasControl()) SetExtent(restoreSize_);
    collapsed_ = false;
  }
  control_ = control;
  if (placedFor_ != Side() || placedBy_ != control_ || !HasControl()) Place(Side());
  SyncSnap();
  Invalidate();
}

void Splitter::SetAlign(Align align) {
  if (align == GetAlign()) return;
  aligning_ = true;
  Place(SideOf(align));
  Control::SetAlign(align);
  aligning_ = false;
  SyncSnap();
  Invalidate();
}

// The alignment may also change through the base class: the bar then takes its
// place on the new side while its parent arranges it. A collapsed control that
// grows with its parent (by its anchors) stays collapsed.
void Splitter::ApplyGeometry(const Rect& r) {
  Control::ApplyGeometry(r);
  if (!aligning_ && Side() != placedFor_) Place(Side());
  if (collapsed_ && HasControl() && Extent() != 0) SetExtent(0);
}

Align Splitter::Side() const {
  return SideOf(GetAlign());
}

bool Splitter::HasControl() const {
  return control_ != nullptr && Control::IsAlive(control_) && control_->Parent() == Parent();
}

// The parent stacks the controls of one side in the order of their given
// positions, equal ones in the order they were made. The bar is given a position
// one pixel short of the control's far edge: past the control's own, wherever the
// bar was made, and before any control further in, even one that starts right
// where the control ends.
void Splitter::Place(Align side) {
  placedFor_ = side;
  placedBy_ = HasControl() ? control_ : nullptr;
  const Rect own = Bounds();
  if (placedBy_ == nullptr) {
    if (side == Align::Top || side == Align::Bottom)
      GiveBounds({own.left, own.top, own.width, size_});
    else if (side == Align::Left || side == Align::Right)
      GiveBounds({own.left, own.top, size_, own.height});
    return;
  }
  const Rect c = control_->Bounds();
  const int inH = c.height >= 2 ? 1 : 0, inW = c.width >= 2 ? 1 : 0;
  switch (side) {
    case Align::Top:
      GiveBounds({c.left, c.bottom() - inH, c.width, size_});
      break;
    case Align::Bottom:
      GiveBounds({c.left, c.top + inH - size_, c.width, size_});
      break;
    case Align::Left:
      GiveBounds({c.right() - inW, c.top, size_, c.height});
      break;
    case Align::Right:
      GiveBounds({c.left + inW - size_, c.top, size_, c.height});
      break;
    default:
      break;
  }
}

void Splitter::GiveBounds(const Rect& r) {
  placed_ = r;
  SetBounds(r.left, r.top, r.width, r.height);
}

int Splitter::Extent() const {
  return Upright() ? control_->Width() : control_->Height();
}

namespace {

// The room a control aligned to the parent's side takes across that side's direction.
int TakenAcross(const Control& c, bool upright) {
  const Margins m = c.GetMargins();
  const int own = upright ? c.Width() : c.Height();
  if (!c.AlignWithMargins()) return own;
  return own + (upright ? m.left + m.right : m.top + m.bottom);
}

}  // namespace

// The control may grow until the bar meets the other controls aligned along the same
// direction (those of its own side and of the opposite one, with the room they take):
// the bar always stays clear of them, so it can be taken hold of again.
int Splitter::MaxExtent() const {
  if (Parent() == nullptr || Side() == Align::None) return 0;
  const bool upright = Upright();
  const Size client = Parent()->ClientSize();
  int most = (upright ? client.width : client.height) - size_;
  if (control_->AlignWithMargins()) {
    const Margins m = control_->GetMargins();
    most -= upright ? m.left + m.right : m.top + m.bottom;
  }
  for (const Control* c : Parent()->Children()) {
    if (c == this || c == control_ || !c->Visible()) continue;
    const Align a = c->GetAlign();
    const bool across =
        upright ? a == Align::Left || a == Align::Right : a == Align::Top || a == Align::Bottom;
    if (across) most -= TakenAcross(*c, upright);
  }
  return std::max(0, most);
}

// Bottom and right controls keep their outer edge, so their given position keeps
// them in the same place among the controls of their side.
void Splitter::SetExtent(int extent) {
  const Rect c = control_->Bounds();
  // A window that shrinks leaves part of its parent uncovered, which the toolkit
  // may show from what was there before when the windows are native: the parent
  // paints it anew.
  if (Parent()) Parent()->Invalidate();
  switch (Side()) {
    case Align::Top:
      control_->SetHeight(extent);
      break;
    case Align::Bottom:
      control_->SetBounds(c.left, c.bottom() - extent, c.width, extent);
      break;
    case Align::Left:
      control_->SetWidth(extent);
      break;
    case Align::Right:
      control_->SetBounds(c.right() - extent, c.top, extent, c.height);
      break;
    default:
      break;
  }
}

void Splitter::SyncSnap() {
  if (!HasControl()) {
    collapsed_ = false;
    return;
  }
  if (snapped_ == collapsed_ || Side() == Align::None) return;
  if (snapped_) {
    restoreSize_ = Extent();
    collapsed_ = true;
    SetExtent(0);
  } else {
    collapsed_ = false;
    SetExtent(std::min(restoreSize_, MaxExtent()));
  }
}

Rect Splitter::ButtonRect() const {
  if (!buttonVisible_) return {};
  const bool upright = Upright();
  const int length = upright ? Height() : Width();
  const int thickness = std::max(0, (upright ? Width() : Height()) - 2);
  const int width =
      std::max(0, buttonWidthType_ == ButtonWidthType::Percentage ? length * buttonWidth_ / 100
                                                                  : buttonWidth_);
  int pos = 0;
  switch (buttonAlign_) {
    case ButtonAlign::LeftTop:
      pos = buttonPosition_;
      break;
    case ButtonAlign::Center:
      pos = (length - width) / 2;
      break;
    case ButtonAlign::RightBottom:
      pos = length - buttonPosition_ - width;
      break;
  }
  return upright ? Rect{1, pos, thickness, width} : Rect{pos, 1, width, thickness};
}

void Splitter::MouseDown(int x, int y) {
  if (Contains(ButtonRect(), x, y)) {
    pressedButton_ = true;
    Invalidate();
    return;
  }
  if (!allowDrag_ || !HasControl() || Side() == Align::None) return;
  dragging_ = true;
  // Keeps the pointer where it took hold of the bar: measured from the bar's edge
  // that touches the control.
  const bool nearEdge = Side() == Align::Top || Side() == Align::Left;
  const int across = Upright() ? x : y;
  grabOffset_ = across - (nearEdge ? 0 : (Upright() ? Width() : Height()));
}

void Splitter::MouseMove(int x, int y, bool leftDown) {
  if (dragging_ && (!leftDown || !HasControl())) dragging_ = false;
  if (dragging_) {
    const int edge = (Upright() ? Left() + x : Top() + y) - grabOffset_;  // in the parent
    const Rect c = control_->Bounds();
    int extent = 0;
    switch (Side()) {
      case Align::Top:
        extent = edge - c.top;
        break;
      case Align::Bottom:
        extent = c.bottom() - edge;
        break;
      case Align::Left:
        extent = edge - c.left;
        break;
      case Align::Right:
        extent = c.right() - edge;
        break;
      default:
        break;
    }
    extent = std::clamp(extent, 0, MaxExtent());
    if (snapped_) {
      snapped_ = false;
      collapsed_ = false;
      Invalidate();
    }
    if (extent != Extent()) SetExtent(extent);
    return;
  }
  const bool hot = Contains(ButtonRect(), x, y);
  if (hot != hot_) {
    hot_ = hot;
    Invalidate();
  }
}

void Splitter::MouseUp(int x, int y) {
  dragging_ = false;
  if (!pressedButton_) return;
  pressedButton_ = false;
  Invalidate();
  if (Contains(ButtonRect(), x, y)) SetIsSnapped(!snapped_);
}

void Splitter::MouseLeave() {
  if (!hot_) return;
  hot_ = false;
  Invalidate();
}

}  // namespace platform
