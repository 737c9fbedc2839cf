#include "platform/qt/HeldInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace platform {

namespace {

enum class Input { None, Acts, State };

Input KindOf(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
      return Input::Acts;
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::ShortcutOverride:  // a question whose answer is asked again later
    case QEvent::TabletMove:
    case QEvent::TouchUpdate:
    case QEvent::TouchCancel:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
      return Input::State;
    default:
      return Input::None;
  }
}

}  // namespace

HeldInput::HeldInput(std::function<void()> cancel) : cancel_(std::move(cancel)) {
  QCoreApplication::instance()->installEventFilter(this);  // the last filter is asked first
}

HeldInput::~HeldInput() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool HeldInput::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Close) {
    // The close of a window itself (its platform window passes it on to it): refused
    // for now, so the window stays, and run again when the wait is over.
    if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow()) return false;
    event->ignore();
    if (!closing_) closing_ = static_cast<QWidget*>(watched);
    cancel_();
    return true;
  }
  const Input kind = type == AfterWaitType() ? Input::Acts : KindOf(type);
  if (kind == Input::None) return false;
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    if (type == QEvent::KeyPress) cancel_();
    return true;
  }
  // An event is held where it first arrives: a window's, which hands it to its
  // widgets, is never seen by them meanwhile.
  if (kind == Input::Acts) held_.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
  return true;
}

QEvent::Type HeldInput::AfterWaitType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void HeldInput::HandOn() {
  for (Held& h : held_)
    if (h.receiver) QCoreApplication::postEvent(h.receiver, h.event.release());
  held_.clear();
}

}  // namespace platform
