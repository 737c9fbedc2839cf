#pragma once
// Inside the platform layer only: the window of a TrackBar. A slider that paints
// its own tick marks (the end of the range always gets one), moves by the keys as a
// desktop track bar does, shows its position in a tooltip while the thumb is dragged,
// and tells its control once after every scroll action of the user.

#include <QSlider>

class QStyleOptionSlider;

namespace platform {

class TrackBar;
class TrackBarStyle;

class TrackBarWidget : public QSlider {
 public:
  explicit TrackBarWidget(TrackBar* control);
  ~TrackBarWidget() override;
  TrackBarStyle* Style() const { return style_; }
  QRect ThumbRect() const;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int AlongBar(const QPoint& p) const;  // the coordinate in the direction of the bar
  void ShowPositionTip();
  void PaintTicks(QPainter& p, const QStyleOptionSlider& opt);

  TrackBar* control_;
  TrackBarStyle* style_;
  int grabbedAt_ = 0;      // where the thumb was grabbed, along the bar
  int grabbedValue_ = 0;   // and its position then
  bool scrolled_ = false;  // a scroll action of the user is waiting to be told
};

}  // namespace platform
