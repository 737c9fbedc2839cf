#pragma once
// Inside the platform layer only: what a download's wait asks of the toolkit (defined
// by the backend). While it stands, the windows keep painting, the user's input is
// held back, Esc and a window's close call `cancel`, and the cursor shows that the
// program is busy.

#include <functional>
#include <memory>

namespace platform {

class LoadWait {
 public:
  // Whether a wait can run here: the toolkit's application exists and this is its thread.
  static bool Possible();

  explicit LoadWait(std::function<void()> cancel);
  ~LoadWait();
  LoadWait(const LoadWait&) = delete;
  LoadWait& operator=(const LoadWait&) = delete;

  // Runs the toolkit's loop until Wake (from any thread) or a quit request ends it.
  void Run();
  void Wake();
  // Once the load is over: what was held goes on to where it was going, in its order,
  // and a close that came meanwhile runs after it, as if it came now.
  void HandOn();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace platform
