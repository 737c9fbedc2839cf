#pragma once
// Inside the platform layer only (defined by the backend): a call run on the toolkit's
// thread at a fixed interval for as long as this stands, so that another thread's work
// can be looked at from there without that thread ever calling into the toolkit. Made
// and ended on the toolkit's thread.

#include <functional>
#include <memory>

namespace platform {

class RepeatingCall {
 public:
  RepeatingCall(int intervalMs, std::function<void()> call);
  ~RepeatingCall();
  RepeatingCall(const RepeatingCall&) = delete;
  RepeatingCall& operator=(const RepeatingCall&) = delete;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace platform
