// A download's wait on Qt: a local event loop that paints and runs timers, the user's
// input held back meanwhile (HeldInput), and the wait cursor.

#include "platform/core/LoadWait.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include "platform/qt/HeldInput.h"

namespace platform {

struct LoadWait::State {
  explicit State(std::function<void()> cancel) : held(std::move(cancel)) {}
  HeldInput held;
  QEventLoop loop;
  bool cursor = false;
};

bool LoadWait::Possible() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && app->thread() == QThread::currentThread();
}

LoadWait::LoadWait(std::function<void()> cancel) : s_(std::make_unique<State>(std::move(cancel))) {
  s_->cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (s_->cursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

LoadWait::~LoadWait() {
  if (s_->cursor) QGuiApplication::restoreOverrideCursor();
}

void LoadWait::Run() {
  s_->loop.exec();
}

void LoadWait::Wake() {
  QEventLoop* loop = &s_->loop;
  QMetaObject::invokeMethod(
      loop, [loop] { loop->quit(); }, Qt::QueuedConnection);
}

void LoadWait::HandOn() {
  const QPointer<QWidget> closing = s_->held.CloseRequested();
  s_->held.HandOn();
  // The close that came during the wait, now the load has ended: the window's own
  // close, as if it had come now.
  if (closing)
    QMetaObject::invokeMethod(
        closing, [closing] { closing->close(); }, Qt::QueuedConnection);
}

}  // namespace platform
