#include "platform/Download.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include "platform/net/CollectingSink.h"
#include "platform/net/Transfer.h"
#include "platform/qt/HeldInput.h"
#include "platform/qt/RunningDownload.h"

namespace platform {

namespace {

bool fetching = false;
net::Transfer* running = nullptr;  // the transfer a fetch waits for

// Busy, the wait cursor and giving memory back last exactly as long as the wait,
// whichever way it ends.
class BusyWait {
 public:
  BusyWait() : cursor_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    fetching = true;
    if (cursor_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~BusyWait() {
    if (cursor_) QGuiApplication::restoreOverrideCursor();
    fetching = false;
    // glibc keeps freed heap for the next allocation; a refused body would stay.
    malloc_trim(0);
  }
  BusyWait(const BusyWait&) = delete;
  BusyWait& operator=(const BusyWait&) = delete;

 private:
  const bool cursor_;
};

}  // namespace

DownloadSettings& Download::Settings() {
  static DownloadSettings settings;
  return settings;
}

bool Download::Busy() {
  return fetching;
}

bool Download::Fetch(const std::string& address, DownloadSink& sink) {
  if (fetching || address.empty()) return false;
  // The wait lives on the application's thread.
  const QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || app->thread() != QThread::currentThread()) return false;
  QPointer<QWidget> closing;
  bool whole = false;
  try {
    const BusyWait busy;
    net::Transfer transfer(address, Settings(), sink);
    running = &transfer;
    {
      HeldInput held([&transfer] { transfer.Cancel(); });
      QEventLoop loop;
      transfer.Start([&loop] {
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
      });
      if (!transfer.Finished()) loop.exec();
      // A quit request ends every loop, this one too, while the transfer may still
      // run: it ends as cancelled, never as a body cut short taken whole.
      if (!transfer.Finished()) transfer.Cancel();
      transfer.Join();
      running = nullptr;
      closing = held.CloseRequested();
      held.HandOn();
    }
    whole = transfer.Succeeded();
  } catch (...) {
    running = nullptr;
    whole = false;
  }
  // The close that came during the wait, now the load has ended: the window's own
  // close, as if it had come now.
  if (closing)
    QMetaObject::invokeMethod(
        closing, [closing] { closing->close(); }, Qt::QueuedConnection);
  return whole;
}

void EndRunningDownload() {
  if (running == nullptr) return;
  running->Cancel();
  running->Join();
}

std::optional<std::string> Download::Fetch(const std::string& address) {
  net::CollectingSink sink(Settings().sizeCap);
  if (Fetch(address, sink)) return std::move(sink.body);
  std::string().swap(sink.body);
  malloc_trim(0);
  return std::nullopt;
}

}  // namespace platform
