#include "elements/zvTrackBarVCL.h"
#include "platform/qt/Backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>

#include "ElementHarness.h"

namespace {

// The zoom bar as the main window has it.
void ZoomBarSettings(TZVTrackBarVCL& e) {
  CommonSettings(e);
  e.Left = 10;
  e.Top = 400;
  e.Width = 165;
  e.Height = 30;
  e.AnchorLeft = e.AnchorBottom = true;
  e.Color = 0xFF00000F;
  e.Max = 300;
  e.Min = 5;
  e.TickDivisor = 15;
  e.Position = 100;
  e.Orientation = 0;
  e.TickMarks = 3;
  e.ThumbLength = 16;
}

void Key(platform::Control* c, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(platform::qt::WidgetOf(c), &e);
}

void Mouse(platform::Control* c, QEvent::Type type, QPoint at) {
  QWidget* w = platform::qt::WidgetOf(c);
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, held,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

QPoint ThumbCentre(const platform::TrackBar* bar) {
  const platform::Rect r = bar->ThumbRect();
  return {r.left + r.width / 2, r.top + r.height / 2};
}

std::vector<int32_t> Numbers(const Recorder& r) {
  std::vector<int32_t> out;
  for (const auto& c : r.calls) {
    EXPECT_EQ(c.kind, KindInt);
    out.push_back(c.number);
  }
  return out;
}

TEST(TrackBarElement, TheZoomBarOfTheMainWindow) {
  Host host;
  LiveDispatch live;  // live during the build too: nothing may come out of it
  TZVTrackBarVCL e(&host.record);
  ZoomBarSettings(e);
  Recorder position;
  e.onPosition = MakeLink<&Recorder::Receive>(0, position);
  e.Build();
  platform::TrackBar* bar = e.Bar;
  ASSERT_EQ(e.Control, bar);
  EXPECT_EQ(e.Placement->Tag, bar);
  EXPECT_EQ(e.Handle, bar->Handle());
  EXPECT_EQ(bar->Min(), 5);
  EXPECT_EQ(bar->Max(), 300);
  EXPECT_EQ(bar->Position(), 100);
  EXPECT_EQ(bar->Frequency(), 20);
  EXPECT_EQ(bar->Ticks(), (std::vector<int>{5, 25, 45, 65, 85, 105, 125, 145, 165, 185, 205, 225,
                                            245, 265, 285, 300}));
  EXPECT_EQ(bar->PageSize(), 30);
  EXPECT_EQ(bar->LineSize(), 1);
  EXPECT_EQ(bar->TickMarks(), 0);  // 3 acts as below
  EXPECT_EQ(bar->ThumbRect().height, 16);
  EXPECT_EQ(bar->Bounds(), (platform::Rect{10, 400, 165, 30}));
  EXPECT_TRUE(position.calls.empty());

  Key(bar, Qt::Key_Right);
  Key(bar, Qt::Key_PageDown);
  EXPECT_EQ(Numbers(position), (std::vector<int32_t>{101, 131}));

  // Dragged to either end, the bar sends the end of its range.
  position.calls.clear();
  QPoint at = ThumbCentre(bar);
  Mouse(bar, QEvent::MouseButtonPress, at);
  Mouse(bar, QEvent::MouseMove, QPoint(0, at.y()));
  Mouse(bar, QEvent::MouseButtonRelease, QPoint(0, at.y()));
  EXPECT_EQ(Numbers(position), (std::vector<int32_t>{5, 5}));
  position.calls.clear();
  at = ThumbCentre(bar);
  Mouse(bar, QEvent::MouseButtonPress, at);
  Mouse(bar, QEvent::MouseMove, QPoint(164, at.y()));
  Mouse(bar, QEvent::MouseButtonRelease, QPoint(164, at.y()));
  EXPECT_EQ(Numbers(position), (std::vector<int32_t>{300, 300}));
}

// Runs the event loop for a while, as time passes with the button held.
void Hold(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The button held beside the thumb pages toward the pointer, a page step at a time,
// until the thumb is there; then it sends nothing more until it comes up, which
// sends the position once more. Each report is a step; none jumps to the pointer.
TEST(TrackBarElement, HeldBesideTheThumbItPagesToThePointerAndSendsEachStepOnce) {
  const struct {
    const char* what;
    int at;  // along the bar, from the thumb's centre
  } cases[] = {
      {"toward the maximum", 45},
      {"toward the minimum", -40},
      {"beyond the end of the range", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    platform::qt::WidgetOf(host.window)->show();
    TZVTrackBarVCL e(&host.record);
    ZoomBarSettings(e);
    Recorder position;
    e.onPosition = MakeLink<&Recorder::Receive>(0, position);
    LiveDispatch live;
    e.Build();
    const QPoint thumb = ThumbCentre(e.Bar);
    const QPoint at(std::clamp(thumb.x() + c.at, 0, e.Bar->Width() - 1), thumb.y());
    Mouse(e.Bar, QEvent::MouseButtonPress, at);
    // Held past the first repeat, then until the thumb has stood still for a while:
    // many repeat intervals after it arrived.
    Hold(600);
    for (int before = -1, waited = 0; e.Bar->Position() != before && waited < 10000;
         waited += 400) {
      before = e.Bar->Position();
      Hold(400);
    }
    const std::vector<int32_t> held = Numbers(position);
    Mouse(e.Bar, QEvent::MouseButtonRelease, at);
    const std::vector<int32_t> sent = Numbers(position);
    ASSERT_FALSE(held.empty());
    const int final = e.Bar->Position();
    const bool up = c.at > 0;
    std::vector<int32_t> steps;
    for (int p = 100; up ? p < final : p > final; p += up ? 30 : -30)
      steps.push_back(std::clamp(p + (up ? 30 : -30), 5, 300));
    EXPECT_EQ(held, steps);
    steps.push_back(final);  // the end of the move
    EXPECT_EQ(sent, steps);
    if (c.at == 1000) {
      EXPECT_EQ(final, 300);
    } else {
      // The thumb stands over the pointer.
      const platform::Rect r = e.Bar->ThumbRect();
      EXPECT_TRUE(at.x() >= r.left && at.x() < r.left + r.width) << at.x() << " " << r.left;
    }
  }
}

TEST(TrackBarElement, TickSpacingComesFromTheSettingsNotTheRange) {
  const struct {
    int32_t min, max, divisor;
    int frequency;
  } cases[] = {
      {5, 300, 15, 20},   {-10, 10, 3, 6},  // 20 div 3
      {0, 100, -7, -14},                    // truncates toward zero
      {-300, -5, 15, 20},                   // absolute values each
      {0, 100, 0, 0},                       // no divisor: no ticks
  };
  for (const auto& c : cases) {
    Host host;
    TZVTrackBarVCL e(&host.record);
    ZoomBarSettings(e);
    e.Min = c.min;
    e.Max = c.max;
    e.TickDivisor = c.divisor;
    e.Build();
    EXPECT_EQ(e.Bar->Frequency(), c.frequency) << c.min << " " << c.max << " " << c.divisor;
    if (c.frequency <= 0) {
      EXPECT_TRUE(e.Bar->Ticks().empty());
    }
  }
}

// Min and Max are set as a pair, so a minimum above the bar's first maximum (10)
// holds; the position is kept inside the range.
TEST(TrackBarElement, MinAndMaxAreSetAsAPair) {
  const struct {
    int32_t min, max, position;
    int rangeMin, rangeMax, at;
  } cases[] = {
      {20, 300, 3, 20, 300, 20},    {20, 300, 150, 20, 300, 150},  {20, 300, 500, 20, 300, 300},
      {-50, -20, 0, -50, -20, -20}, {300, 20, 100, 300, 300, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.position);
    Host host;
    TZVTrackBarVCL e(&host.record);
    ZoomBarSettings(e);
    e.Min = c.min;
    e.Max = c.max;
    e.Position = c.position;
    e.Build();
    EXPECT_EQ(e.Bar->Min(), c.rangeMin);
    EXPECT_EQ(e.Bar->Max(), c.rangeMax);
    EXPECT_EQ(e.Bar->Position(), c.at);
  }
}

TEST(TrackBarElement, AVerticalBarCountsFromTheBottom) {
  Host host;
  TZVTrackBarVCL e(&host.record);
  ZoomBarSettings(e);
  e.Orientation = 1;
  e.Min = 0;
  e.Max = 100;
  e.Position = 30;
  e.Width = 30;
  e.Height = 200;
  e.Build();
  platform::TrackBar* bar = e.Bar;
  EXPECT_EQ(bar->Position(), 70);
  // 30 of 100 up from the bottom.
  const platform::Rect thumb = bar->ThumbRect();
  const double travel = 200 - thumb.height;
  EXPECT_NEAR(thumb.top, travel * 0.7, 1.0);

  LiveDispatch live;
  Recorder position;
  e.onPosition = MakeLink<&Recorder::Receive>(0, position);
  const QPoint at = ThumbCentre(bar);
  Mouse(bar, QEvent::MouseButtonPress, at);
  Mouse(bar, QEvent::MouseButtonRelease, at);
  EXPECT_EQ(Numbers(position), (std::vector<int32_t>{30}));
  Key(bar, Qt::Key_Home);  // to the top
  EXPECT_EQ(Numbers(position), (std::vector<int32_t>{30, 100}));
  Key(bar, Qt::Key_Down);  // one step down
  EXPECT_EQ(position.calls.back().number, 99);
}

TEST(TrackBarElement, UnnamedBarsAreNumberedInBuildOrder) {
  Host host;
  TZVTrackBarVCL first(&host.record), named(&host.record), second(&host.record);
  for (TZVTrackBarVCL* e : {&first, &named, &second}) ZoomBarSettings(*e);
  named.Name = "ZoomBar";
  first.Build();
  named.Build();
  second.Build();
  const std::string& a = first.Bar->Name();
  ASSERT_EQ(a.rfind("TrackBar", 0), 0u) << a;
  const int n = std::stoi(a.substr(8));
  EXPECT_EQ(named.Bar->Name(), "ZoomBar");
  EXPECT_EQ(second.Bar->Name(), "TrackBar" + std::to_string(n + 2));  // the named one counts
}

}  // namespace
