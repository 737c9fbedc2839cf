#include "platform/qt/TrackBarWidget.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QTimerEvent>
#include <QToolTip>

#include "platform/TrackBar.h"
#include "platform/qt/TrackBarStyle.h"

namespace platform {

namespace {
constexpr int kTickGap = 2;     // between the thumb and its tick marks
constexpr int kTickLength = 4;  // pixels
// A button held on the channel pages again after this long, then at every interval.
constexpr int kRepeatDelayMs = 500;
constexpr int kRepeatIntervalMs = 50;
}  // namespace

TrackBarWidget::TrackBarWidget(TrackBar* control)
    : QSlider(Qt::Horizontal), control_(control), style_(new TrackBarStyle) {
  setStyle(style_);
  setRange(0, 10);
  setValue(0);
  setSingleStep(1);
  setPageStep(2);
  setTickPosition(TicksBelow);
  // The wheel turned away from the user steps toward the minimum, as the keys Up
  // and Left do (the keys themselves are handled here).
  setInvertedControls(true);
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int) { scrolled_ = true; });
}

TrackBarWidget::~TrackBarWidget() {
  // The window must not keep a style that goes before it.
  setStyle(nullptr);
  delete style_;
}

// The thumb as drawn: its rectangle less what the style leaves clear across the bar.
QRect TrackBarWidget::ThumbRect() const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect r = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  const TrackBarStyle::Inset inset = style_->ThumbInset(orientation());
  return orientation() == Qt::Horizontal ? r.adjusted(0, inset.before, 0, -inset.after)
                                         : r.adjusted(inset.before, 0, -inset.after, 0);
}

// A scroll action sets its position before its signal and commits it after, so the
// control is told only once the event that caused it is through.
bool TrackBarWidget::event(QEvent* e) {
  const bool handled = QSlider::event(e);
  if (scrolled_) {
    scrolled_ = false;
    if (Control::IsAlive(control_)) control_->Scrolled();
  }
  return handled;
}

void TrackBarWidget::keyPressEvent(QKeyEvent* e) {
  // Up and Left go toward the minimum, which stands at the top of a vertical bar.
  SliderAction action = SliderNoAction;
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      action = SliderSingleStepSub;
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      action = SliderSingleStepAdd;
      break;
    case Qt::Key_PageUp:
      action = SliderPageStepSub;
      break;
    case Qt::Key_PageDown:
      action = SliderPageStepAdd;
      break;
    case Qt::Key_Home:
      action = SliderToMinimum;
      break;
    case Qt::Key_End:
      action = SliderToMaximum;
      break;
    default:
      QSlider::keyPressEvent(e);
      return;
  }
  e->accept();
  triggerAction(action);
}

// The toolkit's own channel paging goes on reporting from its repeat timer after the
// thumb has arrived, and ends with a jump to the pointer's value: the channel is
// paged here instead, one page step at a time, each of them a scroll action.
void TrackBarWidget::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton && e->buttons() == Qt::LeftButton && maximum() != minimum()) {
    const SliderAction step = ChannelStepToward(at);
    if (step != SliderNoAction) {
      e->accept();
      channelStep_ = step;
      channelPointer_ = at;
      triggerAction(step);
      channelRepeat_.start(kRepeatDelayMs, this);
      return;
    }
  }
  QSlider::mousePressEvent(e);
  if (!isSliderDown()) return;
  grabbedAt_ = AlongBar(e->position().toPoint());
  grabbedValue_ = sliderPosition();
  ShowPositionTip();
}

int TrackBarWidget::AlongBar(const QPoint& p) const {
  return orientation() == Qt::Horizontal ? p.x() : p.y();
}

QAbstractSlider::SliderAction TrackBarWidget::ChannelStepToward(const QPoint& p) const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  if (style()->hitTestComplexControl(QStyle::CC_Slider, &opt, p, this) != QStyle::SC_SliderGroove)
    return SliderNoAction;
  if (Beyond(SliderPageStepAdd, p)) return SliderPageStepAdd;
  if (Beyond(SliderPageStepSub, p)) return SliderPageStepSub;
  return SliderNoAction;
}

bool TrackBarWidget::Beyond(SliderAction step, const QPoint& p) const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect thumb = ThumbRect();
  const bool horizontal = orientation() == Qt::Horizontal;
  const int along = AlongBar(p);
  const bool before = along < (horizontal ? thumb.left() : thumb.top());
  const bool after = along > (horizontal ? thumb.right() : thumb.bottom());
  // The values grow along the coordinate unless the bar is shown upside down.
  const bool up = step == SliderPageStepAdd;
  return up != opt.upsideDown ? after : before;
}

// A held button that has nothing more to do (the thumb has reached the pointer, or
// the end of the range) sends nothing; it pages on should the pointer move further.
void TrackBarWidget::timerEvent(QTimerEvent* e) {
  if (e->timerId() != channelRepeat_.timerId()) {
    QSlider::timerEvent(e);
    return;
  }
  channelRepeat_.start(kRepeatIntervalMs, this);
  const bool atEnd = channelStep_ == SliderPageStepAdd ? sliderPosition() >= maximum()
                                                       : sliderPosition() <= minimum();
  if (!atEnd && Beyond(channelStep_, channelPointer_)) triggerAction(channelStep_);
}

// Every move of the dragged thumb counts, also one that leaves the position as it was.
void TrackBarWidget::mouseMoveEvent(QMouseEvent* e) {
  if (channelStep_ != SliderNoAction) {
    e->accept();
    channelPointer_ = e->position().toPoint();
    return;
  }
  if (!isSliderDown()) {
    QSlider::mouseMoveEvent(e);
    return;
  }
  // Pixels and values do not map one to one: back where it was grabbed, the thumb
  // has the value it was grabbed at.
  if (AlongBar(e->position().toPoint()) == grabbedAt_) {
    e->accept();
    setSliderPosition(grabbedValue_);
  } else {
    QSlider::mouseMoveEvent(e);
  }
  scrolled_ = true;
  ShowPositionTip();
}

// The end of a drag or of a click on the channel.
void TrackBarWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (channelStep_ != SliderNoAction) {
    if (e->button() != Qt::LeftButton) return;
    e->accept();
    channelStep_ = SliderNoAction;
    channelRepeat_.stop();
    scrolled_ = true;
    return;
  }
  QSlider::mouseReleaseEvent(e);
  if (!e->isAccepted() || e->button() != Qt::LeftButton) return;
  scrolled_ = true;
  QToolTip::hideText();
}

void TrackBarWidget::ShowPositionTip() {
  const QString text = QString::number(sliderPosition());
  const QRect thumb = ThumbRect();
  const QFontMetrics fm(QToolTip::font());
  const QSize tip(fm.horizontalAdvance(text) + 8, fm.height() + 6);
  const QPoint at = orientation() == Qt::Horizontal
                        ? QPoint(thumb.center().x() - tip.width() / 2, thumb.top() - tip.height())
                        : QPoint(thumb.left() - tip.width(), thumb.center().y() - tip.height() / 2);
  // The toolkit puts a tip a little right of and below the point it is given.
  QToolTip::showText(mapToGlobal(at) - QPoint(2, 16), text, this);
}

void TrackBarWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  // The style's tick marks would miss the end of the range, and its groove may be
  // filled up to the thumb, which reads as a selected range: both are drawn here.
  PaintGroove(p, opt);
  opt.subControls = QStyle::SC_SliderHandle;
  if (isSliderDown()) {
    opt.activeSubControls = QStyle::SC_SliderHandle;
    opt.state |= QStyle::State_Sunken;
  }
  style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
  PaintTicks(p, opt);
}

// A plain channel: an outline and a shade darker than the window, the same along
// its whole length.
void TrackBarWidget::PaintGroove(QPainter& p, const QStyleOptionSlider& opt) {
  const QRect groove =
      style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  if (groove.isEmpty()) return;
  const bool horizontal = orientation() == Qt::Horizontal;
  const QColor window = palette().color(QPalette::Window);
  QLinearGradient shade(groove.topLeft(), horizontal ? groove.bottomLeft() : groove.topRight());
  shade.setColorAt(0, window.darker(114));
  shade.setColorAt(1, window.darker(106));
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(window.darker(140));
  p.setBrush(shade);
  p.drawRoundedRect(QRectF(groove).adjusted(0.5, 0.5, -0.5, -0.5), 1, 1);
  p.restore();
}

void TrackBarWidget::PaintTicks(QPainter& p, const QStyleOptionSlider& opt) {
  const std::vector<int> ticks = control_->Ticks();
  if (ticks.empty()) return;
  const QRect thumb =
      style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  const bool horizontal = orientation() == Qt::Horizontal;
  const int thumbSize = horizontal ? thumb.width() : thumb.height();
  const int span = (horizontal ? width() : height()) - thumbSize;
  auto along = [&](int value) {
    return QStyle::sliderPositionFromValue(minimum(), maximum(), value, span, opt.upsideDown);
  };
  // A tick stands where the middle of the thumb would stand at its value.
  const int origin =
      (horizontal ? thumb.left() : thumb.top()) - along(sliderPosition()) + thumbSize / 2;
  const uint8_t sides = control_->TickMarks();
  p.setPen(palette().color(QPalette::WindowText));
  for (const int value : ticks) {
    const int at = origin + along(value);
    if (horizontal) {
      if (sides != 1) {
        const int y = thumb.bottom() + 1 + kTickGap;
        p.drawLine(at, y, at, y + kTickLength - 1);
      }
      if (sides != 0) {
        const int y = thumb.top() - 1 - kTickGap;
        p.drawLine(at, y, at, y - kTickLength + 1);
      }
    } else {
      if (sides != 1) {
        const int x = thumb.right() + 1 + kTickGap;
        p.drawLine(x, at, x + kTickLength - 1, at);
      }
      if (sides != 0) {
        const int x = thumb.left() - 1 - kTickGap;
        p.drawLine(x, at, x - kTickLength + 1, at);
      }
    }
  }
}

}  // namespace platform
