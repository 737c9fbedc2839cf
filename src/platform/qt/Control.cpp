// The window behind a control on Qt: the widget it stands for, the toolkit's events
// turned into messages, and the properties that are the widget's own.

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

#include "platform/qt/Backend.h"
#include "platform/qt/ControlEvents.h"
#include "platform/qt/KeyCodes.h"
#include "platform/qt/QtColors.h"

namespace platform {

namespace {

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

// ------------------------------------------------------------ the window

void Control::EventsGone::operator()(Events* events) const {
  delete events;
}

void Control::AttachWindow() {
  QWidget* const widget = qt::WidgetOf(this);
  events_ = std::unique_ptr<Events, EventsGone>(new Events(this));
  if (parent_) widget->setParent(qt::ClientOf(parent_));
  widget->setAttribute(Qt::WA_Hover, false);
  widget->setFocusPolicy(Qt::NoFocus);
  events_->Watch(widget);
  // The toolkit may destroy the window first (its parent went): then this goes too.
  QObject::connect(widget, &QObject::destroyed, events_.get(), [this] {
    events_->MarkWidgetGone();
    delete this;
  });
  const QRect g = widget->geometry();
  bounds_ = Rect{g.x(), g.y(), g.width(), g.height()};
  fontName_ = widget->font().family().toStdString();
  fontSize_ = widget->font().pointSize();
}

void Control::MoveWindow() {
  QWidget* const widget = qt::WidgetOf(this);
  widget->setParent(parent_ ? qt::ClientOf(parent_) : nullptr);
  widget->setVisible(visible_);
}

void Control::ReleaseWindow() {
  if (events_->WidgetGone()) return;
  QWidget* widget = qt::WidgetOf(this);
  QObject::disconnect(widget, &QObject::destroyed, events_.get(), nullptr);
  widget->removeEventFilter(events_.get());
  delete widget;
}

void Control::SetName(const std::string& name) {
  name_ = name;
  qt::WidgetOf(this)->setObjectName(QString::fromStdString(name));
}

// Asking the toolkit for a child's window id would make the child a native window
// of its own: only a top-level window gives its real id, a child its own number.
uintptr_t Control::Handle() const {
  QWidget* const widget = qt::WidgetOf(this);
  if (widget->isWindow()) return static_cast<uintptr_t>(widget->winId());
  return id_;
}

void Control::Backend::SetClient(Control* c, QWidget* client) {
  c->client_ = WindowFor(client);
  c->events_->Watch(client);
}

void Control::Backend::AlsoWatch(Control* c, QWidget* widget) {
  c->events_->Watch(widget);
}

void Control::ApplyGeometry(const Rect& r) {
  qt::WidgetOf(this)->setGeometry(r.left, r.top, std::max(0, r.width), std::max(0, r.height));
}

void Control::ApplyColor() {
  QPalette p = qt::WidgetOf(this)->palette();
  p.setColor(QPalette::Window, ToQColor(color_));
  p.setColor(QPalette::Base, ToQColor(color_));
  qt::WidgetOf(this)->setPalette(p);
  qt::WidgetOf(this)->setAutoFillBackground(true);
  ApplyFont();  // the palette also carries the text colour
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

void Control::ApplyVisible(bool on) {
  qt::WidgetOf(this)->setVisible(on);
}

bool Control::Enabled() const {
  return qt::WidgetOf(this)->isEnabled();
}
void Control::SetEnabled(bool on) {
  qt::WidgetOf(this)->setEnabled(on);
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

void Control::Invalidate() {
  qt::WidgetOf(this)->update();
}
void Control::Repaint() {
  qt::WidgetOf(this)->repaint();
}
void Control::SetFocus() {
  qt::WidgetOf(this)->setFocus(Qt::OtherFocusReason);
}

WinControl::WinControl(Control* parent) : Control(qt::WindowFor(new QWidget), parent) {}

}  // namespace platform
