#pragma once
// Inside the platform layer only: the toolkit window of a form, which reports the
// close request, the moves the window manager makes (its sizes reach the form
// through the form's window procedure), its first appearance on the screen, and the
// names of pictures dropped on it or pasted into it.

#include <QPoint>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/PictureNames.h"

class QMimeData;
class QShortcut;

namespace platform {

class Form;

class FormWindow : public QWidget {
 public:
  explicit FormWindow(Form* form);
  ~FormWindow() override;
  void Detach() { form_ = nullptr; }
  bool applying = false;  // geometry being set by the form itself
  // From the frame's outer corner to the window's: the window manager's frame widths,
  // asked once, before the first show; none without a window manager that tells them.
  QPoint frameInset;
  bool frameAsked = false;

  void SetTakesNames(bool on);
  bool TakesNames() const { return takesNames_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  static std::vector<HandedName> NamesOf(const QMimeData* data);
  void Paste();
  // Hands names to the form now, or, while a download waits, once it is over: posted,
  // they are held with the rest of the user's input. Each name whole, as a list: a
  // name may hold a line break.
  void Hand(uint32_t message, std::vector<std::string> names);

  Form* form_;
  bool takesNames_ = false;
  QShortcut* paste_ = nullptr;  // owned by this window
  bool watchingExpose_ = false;
  bool shownReported_ = false;
};

}  // namespace platform
