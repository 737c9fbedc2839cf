// The track bar's window on Qt: a slider drawn in the class library's look, whose
// range, position and steps are the slider's own.

#include "platform/TrackBar.h"
#include "platform/qt/Backend.h"

#include <QSlider>
#include <algorithm>

#include "platform/qt/TrackBarStyle.h"
#include "platform/qt/TrackBarWidget.h"

namespace platform {

namespace {
TrackBarWidget* SliderOf(const TrackBar* bar) {
  return static_cast<TrackBarWidget*>(qt::WidgetOf(bar));
}
}  // namespace

TrackBar::TrackBar(Control* parent) : Control(qt::WindowFor(new TrackBarWidget(this)), parent) {
  TakeParentColor();
}

TrackBar::~TrackBar() = default;

int TrackBar::Min() const {
  return SliderOf(this)->minimum();
}
int TrackBar::Max() const {
  return SliderOf(this)->maximum();
}
int TrackBar::Position() const {
  return SliderOf(this)->sliderPosition();
}

void TrackBar::SetMin(int value) {
  if (value > Max()) return;
  SliderOf(this)->setMinimum(value);
  Invalidate();
}

void TrackBar::SetMax(int value) {
  if (value < Min()) return;
  SliderOf(this)->setMaximum(value);
  Invalidate();
}

void TrackBar::SetRange(int min, int max) {
  SliderOf(this)->setRange(min, std::max(min, max));
  Invalidate();
}

void TrackBar::SetPosition(int value) {
  SliderOf(this)->setValue(value);
}

int TrackBar::PageSize() const {
  return SliderOf(this)->pageStep();
}
void TrackBar::SetPageSize(int value) {
  SliderOf(this)->setPageStep(value);
}
int TrackBar::LineSize() const {
  return SliderOf(this)->singleStep();
}
void TrackBar::SetLineSize(int value) {
  SliderOf(this)->setSingleStep(value);
}

void TrackBar::SetTickMarks(uint8_t where) {
  const uint8_t sides = where <= 2 ? where : 0;
  if (sides == tickMarks_) return;
  tickMarks_ = sides;
  static constexpr QSlider::TickPosition kPositions[] = {QSlider::TicksBelow, QSlider::TicksAbove,
                                                         QSlider::TicksBothSides};
  SliderOf(this)->setTickPosition(kPositions[sides]);
  TakeParentColor();
}

void TrackBar::SetThumbLength(int pixels) {
  thumbLength_ = pixels;
  SliderOf(this)->Style()->SetThumbLength(pixels);
  SliderOf(this)->updateGeometry();
  Invalidate();
}

void TrackBar::SetOrientation(uint8_t orientation) {
  const uint8_t o = orientation == 1 ? 1 : 0;
  if (o == orientation_) return;
  orientation_ = o;
  // The toolkit's vertical slider has its minimum at the bottom.
  SliderOf(this)->setOrientation(o == 1 ? Qt::Vertical : Qt::Horizontal);
  SliderOf(this)->setInvertedAppearance(o == 1);
  TakeParentColor();
}

Rect TrackBar::ThumbRect() const {
  const QRect r = SliderOf(this)->ThumbRect();
  return {r.x(), r.y(), r.width(), r.height()};
}

// The background is the parent's: only the colours the style draws with are taken.
void TrackBar::ApplyColor() {
  Control::ApplyColor();
  qt::WidgetOf(this)->setAutoFillBackground(false);
}

}  // namespace platform
