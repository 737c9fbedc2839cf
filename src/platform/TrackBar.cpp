#include "platform/TrackBar.h"

#include <QSlider>

#include "platform/ControlEvents.h"
#include "platform/TrackBarStyle.h"
#include "platform/TrackBarWidget.h"

namespace platform {

namespace {
constexpr int64_t kMostTicks = 10000;
}  // namespace

TrackBar::TrackBar(Control* parent) : Control(new TrackBarWidget(this), parent) {
  TakeParentColor();
}

TrackBar::~TrackBar() = default;

TrackBarWidget* TrackBar::Slider() const {
  return static_cast<TrackBarWidget*>(Widget());
}

int TrackBar::Min() const {
  return Slider()->minimum();
}
int TrackBar::Max() const {
  return Slider()->maximum();
}
int TrackBar::Position() const {
  return Slider()->sliderPosition();
}

void TrackBar::SetMin(int value) {
  if (value > Max()) return;
  Slider()->setMinimum(value);
  Invalidate();
}

void TrackBar::SetMax(int value) {
  if (value < Min()) return;
  Slider()->setMaximum(value);
  Invalidate();
}

void TrackBar::SetPosition(int value) {
  Slider()->setValue(value);
}

int TrackBar::PageSize() const {
  return Slider()->pageStep();
}
void TrackBar::SetPageSize(int value) {
  Slider()->setPageStep(value);
}
int TrackBar::LineSize() const {
  return Slider()->singleStep();
}
void TrackBar::SetLineSize(int value) {
  Slider()->setSingleStep(value);
}

void TrackBar::SetFrequency(int value) {
  frequency_ = value;
  Invalidate();
}

std::vector<int> TrackBar::Ticks() const {
  std::vector<int> ticks;
  if (frequency_ < 1) return ticks;
  const int64_t min = Min(), max = Max();
  const int64_t step = (max - min) / frequency_ <= kMostTicks ? frequency_ : max - min;
  for (int64_t v = min; v < max && step > 0; v += step) ticks.push_back(static_cast<int>(v));
  ticks.push_back(static_cast<int>(max));
  return ticks;
}

void TrackBar::SetTickMarks(uint8_t where) {
  const uint8_t sides = where <= 2 ? where : 0;
  if (sides == tickMarks_) return;
  tickMarks_ = sides;
  static constexpr QSlider::TickPosition kPositions[] = {QSlider::TicksBelow, QSlider::TicksAbove,
                                                         QSlider::TicksBothSides};
  Slider()->setTickPosition(kPositions[sides]);
  TakeParentColor();
}

void TrackBar::SetThumbLength(int pixels) {
  thumbLength_ = pixels;
  Slider()->Style()->SetThumbLength(pixels);
  Slider()->updateGeometry();
  Invalidate();
}

void TrackBar::SetOrientation(uint8_t orientation) {
  const uint8_t o = orientation == 1 ? 1 : 0;
  if (o == orientation_) return;
  orientation_ = o;
  // The toolkit's vertical slider has its minimum at the bottom.
  Slider()->setOrientation(o == 1 ? Qt::Vertical : Qt::Horizontal);
  Slider()->setInvertedAppearance(o == 1);
  TakeParentColor();
}

Rect TrackBar::ThumbRect() const {
  const QRect r = Slider()->ThumbRect();
  return {r.x(), r.y(), r.width(), r.height()};
}

void TrackBar::Scrolled() {
  const Delegate<void()> change = OnChange;
  if (change) Guarded([&] { change(); });
}

void TrackBar::TakeParentColor() {
  SetParentColor(true);
}

// The background is the parent's: only the colours the style draws with are taken.
void TrackBar::ApplyColor() {
  Control::ApplyColor();
  Widget()->setAutoFillBackground(false);
}

}  // namespace platform
