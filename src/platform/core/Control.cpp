// The rules of a control that need no toolkit: its place among its parent's children,
// its bounds as given and as arranged, the state of its common properties and the way
// a message takes through its window procedure. What touches the window behind it is
// the backend's (qt/Control.cpp).

#include "platform/Control.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "platform/Application.h"
#include "platform/core/Arrangement.h"
#include "platform/core/Guarded.h"

namespace platform {

namespace {

std::unordered_set<const Control*>& LiveControls() {
  static std::unordered_set<const Control*> live;
  return live;
}

// The identifiers of child controls: one number each, never given twice in a process.
uintptr_t NextControlId() {
  static uintptr_t last = 0;
  return ++last;
}

void Unlink(std::vector<Control*>& siblings, const Control* c) {
  siblings.erase(std::remove(siblings.begin(), siblings.end(), c), siblings.end());
}

}  // namespace

void ShowEscapedException() {
  try {
    throw;
  } catch (const std::exception& e) {
    Application::Instance().ShowException(e.what());
  } catch (...) {
    Application::Instance().ShowException("Unknown exception");
  }
}

Control::Control(Window* window, Control* parent)
    : window_(window), client_(window), parent_(parent), id_(NextControlId()) {
  LiveControls().insert(this);
  windowProc_ = DefaultProc();
  if (parent_) {
    parent_->children_.push_back(this);
    color_ = parent_->color_;
  }
  AttachWindow();
  given_ = bounds_;
  if (parent_) givenIn_ = parent_->ClientSize();
}

Control::~Control() {
  LiveControls().erase(this);
  for (Control* c : children_) c->parent_ = nullptr;
  if (parent_) Unlink(parent_->children_, this);
  ReleaseWindow();
}

bool Control::IsAlive(const Control* control) {
  return LiveControls().count(control) != 0;
}

void Control::SetParent(Control* parent) {
  if (parent == parent_ || parent == this) return;
  if (parent_) {
    Unlink(parent_->children_, this);
    parent_->ArrangeChildren();
  }
  parent_ = parent;
  MoveWindow();
  if (parent_) {
    parent_->children_.push_back(this);
    if (parentColor_) ApplyColor();
    givenIn_ = parent_->ClientSize();
    parent_->ArrangeChildren();
  }
}

// One side given directly: the others are taken as the control stands now, so a
// control fitted by its alignment gives its fitted sides along.
void Control::SetLeft(int v) {
  SetGivenBounds({v, bounds_.top, bounds_.width, bounds_.height});
}
void Control::SetTop(int v) {
  SetGivenBounds({bounds_.left, v, bounds_.width, bounds_.height});
}
void Control::SetWidth(int v) {
  SetGivenBounds({bounds_.left, bounds_.top, v, bounds_.height});
}
void Control::SetHeight(int v) {
  SetGivenBounds({bounds_.left, bounds_.top, bounds_.width, v});
}
void Control::SetBounds(int l, int t, int w, int h) {
  SetGivenBounds({l, t, w, h});
}

Size Control::ClientSize() const {
  return {bounds_.width, bounds_.height};
}

void Control::SetGivenBounds(const Rect& r) {
  const Size s = Constrain({r.width, r.height}, constraints_);
  given_ = Rect{r.left, r.top, s.width, s.height};
  givenIn_ = parent_ ? parent_->ClientSize() : Size{};
  if (parent_) {
    parent_->ArrangeChildren();
  } else {
    const bool resized = given_.width != bounds_.width || given_.height != bounds_.height;
    bounds_ = given_;
    ApplyGeometry(bounds_);
    if (resized) ArrangeChildren();
  }
}

void Control::TakeBounds(const Rect& r) {
  const bool resized = r.width != bounds_.width || r.height != bounds_.height;
  bounds_ = given_ = r;
  if (resized) ArrangeChildren();
}

void Control::Realign() {
  if (parent_) parent_->ArrangeChildren();
}

void Control::ArrangeChildren() {
  // A child's own size handling may give bounds while this runs: then once more.
  if (arranging_) {
    rearrange_ = true;
    return;
  }
  arranging_ = true;
  for (int pass = 0; pass < 8; ++pass) {
    rearrange_ = false;
    ArrangeOnce();
    if (!IsAlive(this) || !rearrange_) break;
  }
  if (IsAlive(this)) arranging_ = false;
}

void Control::ArrangeOnce() {
  if (children_.empty()) return;
  std::vector<LayoutItem> items;
  items.reserve(children_.size());
  for (const Control* c : children_)
    items.push_back({c->given_, c->givenIn_, c->align_, c->anchors_, c->margins_,
                     c->alignWithMargins_, c->constraints_, c->visible_});
  const std::vector<Rect> placed = Arrange(ClientSize(), items);
  // Children may be added or removed meanwhile: work on a copy.
  const std::vector<Control*> children = children_;
  for (size_t i = 0; i < children.size(); ++i) {
    Control* c = children[i];
    if (!IsAlive(this)) return;
    if (!IsAlive(c) || c->parent_ != this) continue;
    const Rect r = placed[i];
    if (r == c->bounds_) continue;
    const bool resized = r.width != c->bounds_.width || r.height != c->bounds_.height;
    c->bounds_ = r;
    c->ApplyGeometry(r);
    if (resized && IsAlive(c)) c->ArrangeChildren();
  }
}

void Control::SetColor(uint32_t color) {
  color_ = color;
  ApplyColor();
  ApplyColorToChildren();
}

void Control::SetParentColor(bool on) {
  parentColor_ = on;
  if (on && parent_) {
    color_ = parent_->color_;
    ApplyColor();
    ApplyColorToChildren();
  }
}

void Control::ApplyColorToChildren() {
  for (Control* c : children_)
    if (c->parentColor_) {
      c->color_ = color_;
      c->ApplyColor();
      c->ApplyColorToChildren();
    }
}

void Control::SetFontName(const std::string& name) {
  fontName_ = name;
  ApplyFont();
}
void Control::SetFontSize(int points) {
  fontSize_ = points;
  ApplyFont();
}
void Control::SetFontColor(uint32_t color) {
  fontColor_ = color;
  ApplyFont();
}
void Control::SetFontStyle(uint8_t style) {
  fontStyle_ = style;
  ApplyFont();
}

void Control::SetVisible(bool on) {
  visible_ = on;
  ApplyVisible(on);
  Realign();
}

// Every window is painted through a back buffer already; the flag is kept for what
// callers read back.
void Control::SetDoubleBuffered(bool on) {
  doubleBuffered_ = on;
}

void Control::SetAlign(Align align) {
  if (align_ == align) return;
  align_ = align;
  Realign();
}

void Control::SetAnchors(AnchorSet anchors) {
  anchors_ = anchors;
  // The anchors count from where the control stands now.
  given_ = bounds_;
  givenIn_ = parent_ ? parent_->ClientSize() : Size{};
}

void Control::SetMargins(const Margins& m) {
  margins_ = m;
  if (alignWithMargins_) Realign();
}

void Control::SetAlignWithMargins(bool on) {
  alignWithMargins_ = on;
  Realign();
}

void Control::SetConstraints(const Constraints& c) {
  constraints_ = c;
  SetGivenBounds(given_);
}

void Control::SetTabOrder(int order) {
  tabOrder_ = order;
}

void Control::DefaultWindowProc(TMessage&) {
  passedOn_ = true;
}

bool Control::Dispatch(TMessage& message) {
  passedOn_ = false;
  const TWindowProc proc = windowProc_;
  Guarded([&] { proc(message); });
  // A procedure that did not end in the control's own lets nothing through; nor
  // does a control that went away while its procedure ran.
  return !IsAlive(this) || !passedOn_;
}

intptr_t SendMessage(Control* control, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!Control::IsAlive(control)) return 0;
  TMessage m{msg, wParam, lParam, 0};
  const TWindowProc proc = control->WindowProc();
  Guarded([&] { proc(m); });
  return m.Result;
}

}  // namespace platform
