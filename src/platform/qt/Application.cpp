// The application on Qt: the toolkit's application object and its loop, idle and
// activation as the toolkit tells them, message boxes, the screen, and the end of the
// process.

#include "platform/Application.h"
#include "platform/qt/Backend.h"

#include <fontconfig/fontconfig.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/Form.h"
#include "platform/core/RunningDownload.h"
#include "platform/qt/IconRegistry.h"
#include "platform/qt/QuitRequests.h"
#include "platform/qt/WindowsFaces.h"
#include "runtime/Share.h"

namespace platform {

namespace {

std::unique_ptr<QApplication>& OwnedApp() {
  static std::unique_ptr<QApplication> app;
  return app;
}

// Idle is the moment the loop runs out of messages: notified once after each batch
// of real events, so an idle handler does not keep the loop spinning.
class IdleWatch : public QObject {
 public:
  IdleWatch() {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [] { Application::Instance().NotifyIdle(); });
    qApp->installEventFilter(this);
    if (auto* d = QAbstractEventDispatcher::instance())
      QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        if (sawEvent_ && !timer_.isActive()) {
          sawEvent_ = false;
          timer_.start();
        }
      });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                     [](Qt::ApplicationState s) {
                       if (s == Qt::ApplicationActive) Application::Instance().NotifyActivate();
                     });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != &timer_ || e->type() != QEvent::Timer) sawEvent_ = true;
    return false;
  }

 private:
  QTimer timer_;
  bool sawEvent_ = true;
};

IdleWatch* TheIdleWatch() {
  static IdleWatch* watch = new IdleWatch;  // lives as long as the toolkit
  return watch;
}

}  // namespace

namespace {
void DebugBox(const TText& text, const TText& caption) {
  MessageBox(text, caption, Application::Instance().MainForm());
}
}  // namespace

void Application::Initialize(int& argc, char** argv) {
  if (QApplication::instance() == nullptr) {
    // Reading the font configuration is a good part of the way to the first window:
    // it is read on a thread of its own meanwhile, while the toolkit connects to the
    // display, and is there when the first control asks for its font.
    std::thread fonts([] { FcInit(); });
    OwnedApp() = std::make_unique<QApplication>(argc, argv);
    fonts.join();
    LoadWindowsFaces();
  }
  QApplication::setQuitOnLastWindowClosed(false);
  DebugMessageBox = &DebugBox;
  // From the start: a request that comes while the window is built is heard as soon
  // as the loop runs.
  QuitRequests::Listen();
}

void Application::WatchIdle() {
  TheIdleWatch();
}

void Application::SetIcon(IconHandle icon) {
  icon_ = icon;
  QApplication::setWindowIcon(IconOf(icon));
}

void Application::Run() {
  TheIdleWatch();
  terminated_ = false;
  running_ = true;
  if (mainForm_) mainForm_->Show();
  if (!terminated_) QApplication::exec();
  running_ = false;
}

void Application::Terminate() {
  terminated_ = true;
  // Ends the loop only: quit() would close every window first, and a closing main
  // form ends the process before the scheme is torn down.
  QCoreApplication::exit(0);
}

bool Application::Active() const {
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void Application::ShowException(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                  QString::fromStdString(message), QMessageBox::Ok,
                  mainForm_ ? qt::WidgetOf(mainForm_) : nullptr);
  box.exec();
}

void Application::Shutdown() {
  // Only windows nobody owns: a window with a parent (a tool tip) goes with its
  // parent, and deleting one window may take others with it.
  std::vector<QPointer<QWidget>> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->parentWidget() == nullptr) windows.emplace_back(w);
  for (const QPointer<QWidget>& w : windows) delete w.data();
  OwnedApp().reset();
}

void Application::Halt(int exitCode) {
  EndRunningDownload();
  std::fflush(nullptr);
  for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);  // the windows go away
  // This runs inside the toolkit's own event handling, which must not be torn down
  // under it: the toolkit object stays, the program's exit procedures run.
  (void)OwnedApp().release();
  std::exit(exitCode);
}

Size Application::ScreenSize() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  if (s == nullptr) return {};
  return {s->size().width(), s->size().height()};
}

Rect Application::WorkArea() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  if (s == nullptr) return {};
  const QRect r = s->availableGeometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

void MessageBox(const std::string& text, const std::string& caption, Control* owner) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok,
                  Control::IsAlive(owner) ? qt::WidgetOf(owner) : nullptr);
  box.setTextFormat(Qt::PlainText);
  if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->setIcon(QIcon());  // text only
  box.exec();
}

}  // namespace platform
