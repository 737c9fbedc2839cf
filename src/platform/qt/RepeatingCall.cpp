// A repeating call on Qt: a timer of the toolkit's thread.

#include "platform/core/RepeatingCall.h"

#include <QTimer>

namespace platform {

struct RepeatingCall::State {
  QTimer timer;
};

RepeatingCall::RepeatingCall(int intervalMs, std::function<void()> call)
    : s_(std::make_unique<State>()) {
  s_->timer.setInterval(intervalMs);
  QObject::connect(&s_->timer, &QTimer::timeout, std::move(call));
  s_->timer.start();
}

RepeatingCall::~RepeatingCall() = default;

}  // namespace platform
