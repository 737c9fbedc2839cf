#pragma once
// Inside the platform layer only: the application's style with a track bar's own
// thumb size, and with the mouse working as on a desktop track bar: a left click
// beside the thumb pages, no button jumps the thumb to the pointer. The thumb length
// is the size of the thumb as drawn, across the bar.

#include <QProxyStyle>

namespace platform {

class TrackBarStyle : public QProxyStyle {
 public:
  TrackBarStyle();
  // The thumb's size across the bar in pixels; 0 or less: the style's own.
  void SetThumbLength(int pixels) { thumbLength_ = pixels; }
  // How far inside its rectangle the style draws the thumb across the bar: before
  // it (above or left) and after it.
  struct Inset {
    int before = 0, after = 0;
  };
  Inset ThumbInset(Qt::Orientation orientation) const {
    return orientation == Qt::Horizontal ? horizontalInset_ : verticalInset_;
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
  SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   const QPoint& pos, const QWidget* widget) const override;

 private:
  Inset MeasureThumbInset(Qt::Orientation orientation);

  int thumbLength_ = 0;
  Inset horizontalInset_, verticalInset_;
};

}  // namespace platform
