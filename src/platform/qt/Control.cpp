#include "platform/Control.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <unordered_set>

#include "platform/Application.h"
#include "platform/core/Arrangement.h"
#include "platform/qt/Backend.h"
#include "platform/qt/ControlEvents.h"
#include "platform/qt/KeyCodes.h"
#include "platform/qt/QtColors.h"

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

uintptr_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uintptr_t f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
  if (mods & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

uint32_t ShiftState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uint32_t s = 0;
  if (mods & Qt::ShiftModifier) s |= ssShift;
  if (mods & Qt::AltModifier) s |= ssAlt;
  if (mods & Qt::ControlModifier) s |= ssCtrl;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

intptr_t PointParam(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                               static_cast<uint32_t>(x & 0xFFFF));
}

// A wheel's turn rides in wParam's high word as a signed 16-bit value, the key and
// button flags below it.
uintptr_t WheelParam(int delta, uintptr_t flags) {
  const auto word = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(delta, -32768, 32767)));
  return (static_cast<uintptr_t>(word) << 16) | flags;
}

uint32_t ButtonMessage(Qt::MouseButton b, QEvent::Type type) {
  const int step = type == QEvent::MouseButtonPress     ? 0
                   : type == QEvent::MouseButtonRelease ? 1
                                                        : 2;
  switch (b) {
    case Qt::LeftButton:
      return WM_LBUTTONDOWN + step;
    case Qt::RightButton:
      return WM_RBUTTONDOWN + step;
    case Qt::MiddleButton:
      return WM_MBUTTONDOWN + step;
    default:
      return 0;
  }
}

constexpr char kWatched[] = "imagevcl.watched";

// The toolkit hands a mouse event that a child did not take on to its parent; a
// message goes to one window only, so a control ignores what came from a control
// inside it (or from its own viewport, already seen there).
bool Propagated(QObject* watched, const QSinglePointEvent* e) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (w == nullptr) return false;
  for (QWidget* hit = w->childAt(e->position().toPoint()); hit && hit != w;
       hit = hit->parentWidget())
    if (hit->property(kWatched).isValid()) return true;
  return false;
}

}  // namespace

// ------------------------------------------------------------ event translation

Control::Events::Events(Control* control) : control_(control) {}

void Control::Events::Watch(QObject* widget) {
  widget->setProperty(kWatched, true);
  widget->installEventFilter(this);
  // Moves without a button held are messages too (the toolkit drops them otherwise).
  if (auto* w = qobject_cast<QWidget*>(widget)) w->setMouseTracking(true);
}

bool Control::Events::eventFilter(QObject* watched, QEvent* event) {
  if (!Control::IsAlive(control_)) return false;
  TMessage m;
  switch (event->type()) {
    case QEvent::Resize:
      if (watched != qt::WidgetOf(control_)) return false;
      // A window the window manager sized takes its new bounds before anyone hears of it.
      if (qt::WidgetOf(control_)->isWindow()) control_->WindowResized();
      m.Msg = WM_SIZE;
      {
        const Size c = control_->ClientSize();
        m.LParam = PointParam(c.width, c.height);
      }
      break;
    case QEvent::Paint:
      if (watched != qt::WidgetOf(control_)) return false;
      m.Msg = WM_PAINT;
      break;
    case QEvent::FocusIn:
      m.Msg = WM_SETFOCUS;
      break;
    case QEvent::FocusOut:
      m.Msg = WM_KILLFOCUS;
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(event);
      // A held key repeats its key-down only; its key-up comes when it is let go.
      if (event->type() == QEvent::KeyRelease && k->isAutoRepeat()) return false;
      m.Msg = event->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
      m.WParam = VirtualKeyOf(*k);
      m.LParam = k->isAutoRepeat() ? (1 << 30) : 0;
      bool swallowed = control_->Dispatch(m);
      // A key that types characters also brings a WM_CHAR for each, after the key-down,
      // with the character's code point. Delete types nothing.
      if (event->type() == QEvent::KeyPress && k->key() != Qt::Key_Delete) {
        for (const uint codePoint : k->text().toUcs4()) {
          if (!Control::IsAlive(control_)) break;
          TMessage c;
          c.Msg = WM_CHAR;
          c.WParam = codePoint;
          swallowed = control_->Dispatch(c) || swallowed;
        }
      }
      return swallowed;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (Propagated(watched, e)) return false;
      m.Msg = ButtonMessage(e->button(), event->type());
      if (m.Msg == 0) return false;
      m.WParam = MouseFlags(e->buttons(), e->modifiers());
      const QPoint p = e->position().toPoint();
      m.LParam = PointParam(p.x(), p.y());
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (Propagated(watched, e)) return false;
      const QPoint p = e->position().toPoint();
      m.Msg = WM_MOUSEMOVE;
      m.WParam = MouseFlags(e->buttons(), e->modifiers());
      m.LParam = PointParam(p.x(), p.y());
      const bool swallowed = control_->Dispatch(m);
      if (Control::IsAlive(control_) && control_->OnMouseMove) {
        const uint32_t shift = ShiftState(e->buttons(), e->modifiers());
        Control* c = control_;
        Guarded([&] { c->OnMouseMove(shift, p.x(), p.y()); });
      }
      return swallowed;
    }
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(event);
      if (Propagated(watched, e)) return false;
      const uintptr_t flags = MouseFlags(e->buttons(), e->modifiers());
      const QPoint p = e->globalPosition().toPoint();
      auto turn = [&](uint32_t msg, int delta) {
        TMessage w{msg, WheelParam(delta, flags), PointParam(p.x(), p.y()), 0};
        return control_->Dispatch(w);
      };
      bool swallowed = false;
      if (e->angleDelta().y() != 0) swallowed = turn(WM_MOUSEWHEEL, e->angleDelta().y());
      // A horizontal turn is a message of its own, positive to the right; the toolkit
      // counts to the left.
      if (e->angleDelta().x() != 0 && Control::IsAlive(control_))
        swallowed = turn(WM_MOUSEHWHEEL, -e->angleDelta().x()) || swallowed;
      return swallowed;
    }
    case QEvent::Enter:
      if (watched != qt::WidgetOf(control_)) return false;
      m.Msg = CM_MOUSEENTER;
      break;
    case QEvent::Leave:
      if (watched != qt::WidgetOf(control_)) return false;
      m.Msg = CM_MOUSELEAVE;
      break;
    default:
      return false;
  }
  return control_->Dispatch(m);
}

void ShowEscapedException() {
  try {
    throw;
  } catch (const std::exception& e) {
    Application::Instance().ShowException(e.what());
  } catch (...) {
    Application::Instance().ShowException("Unknown exception");
  }
}

// ------------------------------------------------------------ control

Control::Control(Window* window, Control* parent)
    : window_(window),
      client_(window),
      parent_(parent),
      events_(std::make_unique<Events>(this)),
      id_(NextControlId()) {
  QWidget* const widget = qt::WidgetOf(this);
  LiveControls().insert(this);
  windowProc_ = DefaultProc();
  if (parent_) {
    widget->setParent(qt::ClientOf(parent_));
    parent_->children_.push_back(this);
    color_ = parent_->color_;
  }
  widget->setAttribute(Qt::WA_Hover, false);
  widget->setFocusPolicy(Qt::NoFocus);
  events_->Watch(widget);
  // The toolkit may destroy the window first (its parent went): then this goes too.
  QObject::connect(widget, &QObject::destroyed, events_.get(), [this] {
    events_->MarkWidgetGone();
    delete this;
  });
  const QRect g = widget->geometry();
  bounds_ = given_ = Rect{g.x(), g.y(), g.width(), g.height()};
  if (parent_) givenIn_ = parent_->ClientSize();
  fontName_ = widget->font().family().toStdString();
  fontSize_ = widget->font().pointSize();
}

Control::~Control() {
  LiveControls().erase(this);
  for (Control* c : children_) c->parent_ = nullptr;
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  if (!events_->WidgetGone()) {
    QWidget* widget = qt::WidgetOf(this);
    QObject::disconnect(widget, &QObject::destroyed, events_.get(), nullptr);
    widget->removeEventFilter(events_.get());
    delete widget;
  }
}

bool Control::IsAlive(const Control* control) {
  return LiveControls().count(control) != 0;
}

void Control::SetName(const std::string& name) {
  name_ = name;
  qt::WidgetOf(this)->setObjectName(QString::fromStdString(name));
}

void Control::SetParent(Control* parent) {
  if (parent == parent_ || parent == this) return;
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    parent_->ArrangeChildren();
  }
  parent_ = parent;
  const bool shown = visible_;
  qt::WidgetOf(this)->setParent(parent_ ? qt::ClientOf(parent_) : nullptr);
  qt::WidgetOf(this)->setVisible(shown);
  if (parent_) {
    parent_->children_.push_back(this);
    if (parentColor_) ApplyColor();
    givenIn_ = parent_->ClientSize();
    parent_->ArrangeChildren();
  }
}

// Asking the toolkit for a child's window id would make the child a native window
// of its own: only a top-level window gives its real id, a child its own number.
uintptr_t Control::Handle() const {
  QWidget* const widget = qt::WidgetOf(this);
  if (widget->isWindow()) return static_cast<uintptr_t>(widget->winId());
  return id_;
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

void Control::Backend::SetClient(Control* c, QWidget* client) {
  c->client_ = WindowFor(client);
  c->events_->Watch(client);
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

void Control::ApplyGeometry(const Rect& r) {
  qt::WidgetOf(this)->setGeometry(r.left, r.top, std::max(0, r.width), std::max(0, r.height));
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

void Control::ApplyColor() {
  QPalette p = qt::WidgetOf(this)->palette();
  p.setColor(QPalette::Window, ToQColor(color_));
  p.setColor(QPalette::Base, ToQColor(color_));
  qt::WidgetOf(this)->setPalette(p);
  qt::WidgetOf(this)->setAutoFillBackground(true);
  ApplyFont();  // the palette also carries the text colour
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

void Control::ApplyFont() {
  QFont f = qt::WidgetOf(this)->font();
  if (!fontName_.empty()) f.setFamilies({QString::fromStdString(fontName_)});
  if (fontSize_ > 0) f.setPointSize(fontSize_);
  f.setBold(fontStyle_ & 1);
  f.setItalic(fontStyle_ & 2);
  f.setUnderline(fontStyle_ & 4);
  f.setStrikeOut(fontStyle_ & 8);
  qt::WidgetOf(this)->setFont(f);
  QPalette p = qt::WidgetOf(this)->palette();
  const QColor text = ToQColor(fontColor_);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::ButtonText, text);
  qt::WidgetOf(this)->setPalette(p);
}

std::string Control::FontFamily() const {
  return QFontInfo(qt::WidgetOf(this)->font()).family().toStdString();
}

void Control::SetVisible(bool on) {
  visible_ = on;
  ApplyVisible(on);
  Realign();
}

void Control::ApplyVisible(bool on) {
  qt::WidgetOf(this)->setVisible(on);
}

bool Control::Enabled() const {
  return qt::WidgetOf(this)->isEnabled();
}
void Control::SetEnabled(bool on) {
  qt::WidgetOf(this)->setEnabled(on);
}

// The toolkit paints every window through a back buffer already; the flag is kept
// for what callers read back.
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

void Control::SetHint(const std::string& hint) {
  hint_ = hint;
  qt::WidgetOf(this)->setToolTip(showHint_ ? QString::fromStdString(hint_) : QString());
}

void Control::SetShowHint(bool on) {
  showHint_ = on;
  qt::WidgetOf(this)->setToolTip(showHint_ ? QString::fromStdString(hint_) : QString());
}

void Control::SetTabStop(bool on) {
  tabStop_ = on;
  // A window (the form) is the tab cycle of its controls, no stop in it: the toolkit
  // would otherwise give it the focus once a round.
  QWidget* w = qt::WidgetOf(this);
  w->setFocusPolicy(w->isWindow() ? Qt::NoFocus : on ? Qt::StrongFocus : Qt::ClickFocus);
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

void Control::Backend::AlsoWatch(Control* c, QWidget* widget) {
  c->events_->Watch(widget);
}

void Control::Invalidate() {
  qt::WidgetOf(this)->update();
}
void Control::Repaint() {
  qt::WidgetOf(this)->repaint();
}
void Control::SetFocus() {
  qt::WidgetOf(this)->setFocus(Qt::OtherFocusReason);
}

intptr_t SendMessage(Control* control, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!Control::IsAlive(control)) return 0;
  TMessage m{msg, wParam, lParam, 0};
  const TWindowProc proc = control->WindowProc();
  Guarded([&] { proc(m); });
  return m.Result;
}

WinControl::WinControl(Control* parent) : Control(qt::WindowFor(new QWidget), parent) {}

}  // namespace platform
