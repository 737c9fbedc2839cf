#pragma once
// Inside the platform layer only: the desktop's requests from outside to end the
// program (SIGTERM, SIGINT, SIGHUP) become a terminate request of the application,
// so the message loop ends and the program goes down in order.

#include <QObject>

class QSocketNotifier;

namespace platform {

class QuitRequests : public QObject {
 public:
  // Listens from now on; one per program.
  static void Listen();

 private:
  QuitRequests();
  static void Signalled(int);
  void Arrived();
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
