#include "platform/qt/QuitRequests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/Application.h"

namespace platform {

namespace {
int pipeEnds[2] = {-1, -1};  // a signal handler may only write; the loop reads
}

QuitRequests::QuitRequests() : QObject(QCoreApplication::instance()) {
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Arrived(); });
}

void QuitRequests::Listen() {
  static bool listening = false;
  if (listening || QCoreApplication::instance() == nullptr) return;
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  listening = true;
  new QuitRequests;  // owned by the application object
  struct sigaction action = {};
  action.sa_handler = &QuitRequests::Signalled;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

void QuitRequests::Signalled(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
}

void QuitRequests::Arrived() {
  char bytes[16];
  while (read(pipeEnds[0], bytes, sizeof bytes) > 0) {
  }
  Application::Instance().Terminate();
}

}  // namespace platform
