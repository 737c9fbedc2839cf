#include "platform/qt/TrackBarStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace platform {

// A style of the application's kind of its own: a proxy takes over its base style.
TrackBarStyle::TrackBarStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

int TrackBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                               const QWidget* widget) const {
  if (thumbLength_ > 0 && (metric == PM_SliderThickness || metric == PM_SliderControlThickness))
    return thumbLength_;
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
