#pragma once
// Inside the platform layer only: the toolkit window of a splitter bar, which paints
// the bar and its button and hands the mouse to the splitter.

#include <QWidget>

namespace platform {

class Splitter;

class SplitterWidget : public QWidget {
 public:
  explicit SplitterWidget(Splitter* owner);
  ~SplitterWidget() override;
  void Detach() { owner_ = nullptr; }
  // The pointer's shape for what it is over now: the button, or the bar to drag.
  void UpdateCursor();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  QPoint PointerOn(const QMouseEvent* e) const;
  Splitter* owner_;
};

}  // namespace platform
