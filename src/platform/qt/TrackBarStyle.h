#pragma once
// Inside the platform layer only: the application's style with a track bar's own
// thumb size, and with the mouse working as on a desktop track bar: a left click
// beside the thumb pages, no button jumps the thumb to the pointer.

#include <QProxyStyle>

namespace platform {

class TrackBarStyle : public QProxyStyle {
 public:
  TrackBarStyle();
  // The thumb's size across the bar in pixels; 0 or less: the style's own.
  void SetThumbLength(int pixels) { thumbLength_ = pixels; }

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
  SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   const QPoint& pos, const QWidget* widget) const override;

 private:
  int thumbLength_ = 0;
};

}  // namespace platform
