#pragma once
// Inside the platform layer only: the window of a TrackBar. A slider that paints
// its own tick marks (the end of the range always gets one), moves by the keys as a
// desktop track bar does, shows its position in a tooltip while the thumb is dragged,
// and tells its control once after every scroll action of the user.

#include <QBasicTimer>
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
  void timerEvent(QTimerEvent* e) override;

 private:
  int AlongBar(const QPoint& p) const;  // the coordinate in the direction of the bar
  // The page step that brings the thumb toward a point beside it on the channel;
  // SliderNoAction when the point is on the thumb or off the channel.
  SliderAction ChannelStepToward(const QPoint& p) const;
  // Whether the point still lies beyond the thumb in the direction of the step.
  bool Beyond(SliderAction step, const QPoint& p) const;
  void ShowPositionTip();
  void PaintGroove(QPainter& p, const QStyleOptionSlider& opt);
  void PaintTicks(QPainter& p, const QStyleOptionSlider& opt);

  TrackBar* control_;
  TrackBarStyle* style_;
  int grabbedAt_ = 0;      // where the thumb was grabbed, along the bar
  int grabbedValue_ = 0;   // and its position then
  bool scrolled_ = false;  // a scroll action of the user is waiting to be told
  // A left button held on the channel pages toward the pointer until the thumb is there.
  SliderAction channelStep_ = SliderNoAction;
  QPoint channelPointer_;  // where the pointer is while it is held there
  QBasicTimer channelRepeat_;
};

}  // namespace platform
