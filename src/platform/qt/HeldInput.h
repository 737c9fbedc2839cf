#pragma once
// Inside the platform layer only: while a download waits, the user's input is held
// back from every window (mouse, keys, wheel, shortcuts, drag and drop, touch), so no
// second action starts in the middle of a load. Two keys still act: Esc cancels the
// wait, and a window's close cancels it and is remembered, to be run once the wait
// is over.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace platform {

class HeldInput : public QObject {
 public:
  explicit HeldInput(std::function<void()> cancel);
  ~HeldInput() override;

  // The window whose close came while the input was held, if any.
  QWidget* CloseRequested() const { return closing_.data(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> cancel_;
  QPointer<QWidget> closing_;
};

}  // namespace platform
