// A download's wait on Qt: a local event loop that paints and runs timers, the user's
// input held back meanwhile (HeldInput), and the wait cursor. The end of the load is told
// from the transfer's thread through an eventfd the loop watches, so that thread, which
// outlives every load, never calls into Qt (a thread that does is adopted by Qt for the
// rest of its life).

#include "platform/core/LoadWait.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include "platform/qt/HeldInput.h"

namespace platform {

struct LoadWait::State {
  explicit State(std::function<void()> cancel) : held(std::move(cancel)) {
    if (woken < 0) return;  // no descriptor to be had: Wake posts to the loop instead
    ended = std::make_unique<QSocketNotifier>(woken, QSocketNotifier::Read);
    QObject::connect(ended.get(), &QSocketNotifier::activated, &loop, [this] {
      uint64_t count = 0;
      (void)!read(woken, &count, sizeof count);
      loop.quit();
    });
  }
  ~State() {
    ended.reset();
    if (woken >= 0) close(woken);
  }
  HeldInput held;
  QEventLoop loop;
  const int woken = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::unique_ptr<QSocketNotifier> ended;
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
  if (s_->woken >= 0) {
    const uint64_t one = 1;
    (void)!write(s_->woken, &one, sizeof one);
    return;
  }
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
