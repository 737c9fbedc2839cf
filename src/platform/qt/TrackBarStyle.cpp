#include "platform/qt/TrackBarStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace platform {

// A style of the application's kind of its own: a proxy takes over its base style.
TrackBarStyle::TrackBarStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {
  horizontalInset_ = MeasureThumbInset(Qt::Horizontal);
  verticalInset_ = MeasureThumbInset(Qt::Vertical);
}

// Styles draw the thumb a little inside its rectangle (an outline that keeps clear of
// the edge): one thumb is drawn to see by how much, so that the thumb as seen is
// ThumbLength across. Measured while the thumb length is still the style's own.
TrackBarStyle::Inset TrackBarStyle::MeasureThumbInset(Qt::Orientation orientation) {
  const bool horizontal = orientation == Qt::Horizontal;
  QStyleOptionSlider opt;
  opt.rect = QRect(0, 0, 64, 64);
  opt.palette = QApplication::palette();
  opt.state = State_Enabled | (horizontal ? State_Horizontal : State_None);
  opt.orientation = orientation;
  opt.minimum = 0;
  opt.maximum = 10;
  opt.sliderPosition = opt.sliderValue = 5;
  opt.tickPosition = QSlider::NoTicks;
  opt.subControls = SC_SliderHandle;
  const QRect thumb = subControlRect(CC_Slider, &opt, SC_SliderHandle, nullptr);
  QImage probe(opt.rect.size(), QImage::Format_ARGB32_Premultiplied);
  probe.fill(Qt::transparent);
  {
    QPainter p(&probe);
    drawComplexControl(CC_Slider, &opt, &p, nullptr);
  }
  // Lines across the bar where the drawing shows: mostly opaque pixels, not a faint
  // edge of smoothing.
  const int from = horizontal ? thumb.top() : thumb.left();
  const int to = horizontal ? thumb.bottom() : thumb.right();
  const int alongFrom = horizontal ? thumb.left() : thumb.top();
  const int alongTo = horizontal ? thumb.right() : thumb.bottom();
  int first = -1, last = -1;
  for (int across = from; across <= to; ++across) {
    for (int along = alongFrom; along <= alongTo; ++along) {
      const QRgb pixel = horizontal ? probe.pixel(along, across) : probe.pixel(across, along);
      if (qAlpha(pixel) < 128) continue;
      if (first < 0) first = across;
      last = across;
      break;
    }
  }
  if (first < 0) return {};
  return {first - from, to - last};
}

int TrackBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                               const QWidget* widget) const {
  if (thumbLength_ > 0 && (metric == PM_SliderThickness || metric == PM_SliderControlThickness)) {
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    const auto* bar = qobject_cast<const QSlider*>(widget);
    const Qt::Orientation orientation = slider ? slider->orientation
                                        : bar  ? bar->orientation()
                                               : Qt::Horizontal;
    const Inset inset = ThumbInset(orientation);
    return thumbLength_ + inset.before + inset.after;
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

int TrackBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
  if (hint == SH_Slider_AbsoluteSetButtons) return Qt::NoButton;
  if (hint == SH_Slider_PageSetButtons) return Qt::LeftButton;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// The channel is the whole band the thumb runs in, not only the thin groove drawn.
QStyle::SubControl TrackBarStyle::hitTestComplexControl(ComplexControl control,
                                                        const QStyleOptionComplex* option,
                                                        const QPoint& pos,
                                                        const QWidget* widget) const {
  const SubControl hit = QProxyStyle::hitTestComplexControl(control, option, pos, widget);
  if (control != CC_Slider || hit != SC_None) return hit;
  const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (slider == nullptr) return hit;
  const QRect thumb = subControlRect(control, option, SC_SliderHandle, widget);
  const bool inBand = slider->orientation == Qt::Horizontal
                          ? pos.y() >= thumb.top() && pos.y() <= thumb.bottom()
                          : pos.x() >= thumb.left() && pos.x() <= thumb.right();
  return inBand && slider->rect.contains(pos) ? SC_SliderGroove : SC_None;
}

}  // namespace platform
