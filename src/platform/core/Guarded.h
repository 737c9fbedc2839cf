#pragma once
// Inside the platform layer only: element code run from a toolkit callback. An
// exception that escapes it ends only that message and is shown in an error box, as
// the application's handler does.

namespace platform {

void ShowEscapedException();

template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
    ShowEscapedException();
  }
}

}  // namespace platform
