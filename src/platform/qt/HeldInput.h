#pragma once
// Inside the platform layer only: while a download waits, the user's input is held
// back from every window (buttons, keys, wheel, shortcuts, touch), so no second action
// starts in the middle of a load; what was held is handed on, in its order, once the
// wait is over, so nothing the user did is lost. Pointer moves and hovering are only
// state and are dropped. Drags go on: the window that takes drops holds what was
// dropped itself, since a drag source waits for an answer. Two things still act: Esc
// cancels the wait, and a window's close cancels it and is remembered, to be run once
// the wait is over.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class HeldInput : public QObject {
 public:
  explicit HeldInput(std::function<void()> cancel);
  ~HeldInput() override;

  // The window whose close came while the input was held, if any.
  QWidget* CloseRequested() const { return closing_.data(); }
  // Posts what was held to where it was going, in order; call once the wait is over.
  void HandOn();
  // Events of this type posted during a wait are held and handed on with the input,
  // in their order among it: what a window took in at once but acts on later (names
  // dropped on it) goes the same way as a click. Subclasses implement clone().
  static QEvent::Type AfterWaitType();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
  };
  std::function<void()> cancel_;
  QPointer<QWidget> closing_;
  std::vector<Held> held_;
};

}  // namespace platform
