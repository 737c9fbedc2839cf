#include "platform/TrackBar.h"
#include "platform/qt/Backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using platform::TrackBar;

// A parent window and a bar on it, 165 x 30 as the main window has it.
struct Bench {
  std::unique_ptr<platform::WinControl> parent = std::make_unique<platform::WinControl>(nullptr);
  TrackBar* bar = new TrackBar(parent.get());
  std::vector<int> seen;  // the position at each OnChange
  explicit Bench(int width = 165, int height = 30) {
    parent->SetBounds(0, 0, 400, 300);
    bar->SetBounds(10, 10, width, height);
    bar->OnChange = Delegate<void()>::Bind<&Bench::Changed>(this);
  }
  void Changed() { seen.push_back(bar->Position()); }

  void MainWindowRange() {
    bar->SetMin(5);
    bar->SetMax(300);
    bar->SetPosition(100);
    bar->SetPageSize(30);
    bar->SetThumbLength(16);
  }
  void Key(int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(platform::qt::WidgetOf(bar), &e);
  }
  void Mouse(QEvent::Type type, QPoint at) {
    QWidget* w = platform::qt::WidgetOf(bar);
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  QPoint ThumbCentre() const {
    const platform::Rect r = bar->ThumbRect();
    return {r.left + r.width / 2, r.top + r.height / 2};
  }
};

TEST(TrackBar, RangeIsSetAsTheClassLibrarySetsItOrAsAPair) {
  const struct {
    const char* what;
    std::function<void(TrackBar&)> steps;
    int min, max, position;
  } cases[] = {
      {"fresh", [](TrackBar&) {}, 0, 10, 0},
      {"minimum above the maximum is ignored",
       [](TrackBar& b) {
         b.SetMin(20);
         b.SetMax(300);
       },
       0, 300, 0},
      {"maximum first keeps the minimum",
       [](TrackBar& b) {
         b.SetMax(300);
         b.SetMin(20);
       },
       20, 300, 20},
      {"maximum below the minimum is ignored",
       [](TrackBar& b) {
         b.SetMin(5);
         b.SetMax(2);
       },
       5, 10, 5},
      {"minimum equal to the maximum", [](TrackBar& b) { b.SetMin(10); }, 10, 10, 10},
      {"position above the range", [](TrackBar& b) { b.SetPosition(500); }, 0, 10, 10},
      {"position below the range",
       [](TrackBar& b) {
         b.SetMin(-5);
         b.SetPosition(-50);
       },
       -5, 10, -5},
      {"a pair sets both ends, whatever the order", [](TrackBar& b) { b.SetRange(20, 300); }, 20,
       300, 20},
      {"a pair whose maximum is below its minimum",
       [](TrackBar& b) {
         b.SetPosition(8);
         b.SetRange(5, 2);
       },
       5, 5, 5},
      {"a narrower range pulls the position in",
       [](TrackBar& b) {
         b.SetPosition(9);
         b.SetMax(6);
       },
       0, 6, 6},
  };
  for (const auto& c : cases) {
    Bench t;
    c.steps(*t.bar);
    EXPECT_EQ(t.bar->Min(), c.min) << c.what;
    EXPECT_EQ(t.bar->Max(), c.max) << c.what;
    EXPECT_EQ(t.bar->Position(), c.position) << c.what;
    EXPECT_TRUE(t.seen.empty()) << c.what << ": setters never notify";
  }
}

// Each key notifies once, after the new position is in place, also at the end of
// the range where nothing moves.
TEST(TrackBar, KeysStepAndNotifyOnceEach) {
  Bench t;
  t.MainWindowRange();
  const struct {
    int key;
    int position;
  } keys[] = {
      {Qt::Key_Right, 101}, {Qt::Key_PageUp, 71}, {Qt::Key_End, 300},
      {Qt::Key_End, 300},   {Qt::Key_Left, 299},  {Qt::Key_Up, 298},
      {Qt::Key_Down, 299},  {Qt::Key_Home, 5},    {Qt::Key_PageDown, 35},
  };
  std::vector<int> expected;
  for (const auto& k : keys) {
    t.Key(k.key);
    expected.push_back(k.position);
    EXPECT_EQ(t.bar->Position(), k.position) << k.key;
  }
  EXPECT_EQ(t.seen, expected);
}

TEST(TrackBar, LineAndPageSizesSetTheSteps) {
  Bench t;
  t.MainWindowRange();
  t.bar->SetLineSize(7);
  t.bar->SetPageSize(50);
  t.Key(Qt::Key_Right);
  EXPECT_EQ(t.bar->Position(), 107);
  t.Key(Qt::Key_PageDown);
  EXPECT_EQ(t.bar->Position(), 157);
}

TEST(TrackBar, ADragThatEndsWhereItBeganStillNotifiesAtTheEnd) {
  Bench t;
  t.MainWindowRange();
  const QPoint at = t.ThumbCentre();
  t.Mouse(QEvent::MouseButtonPress, at);
  t.Mouse(QEvent::MouseMove, at);
  const size_t beforeRelease = t.seen.size();
  t.Mouse(QEvent::MouseButtonRelease, at);
  EXPECT_EQ(t.seen.size(), beforeRelease + 1);
  for (int p : t.seen) EXPECT_EQ(p, 100);
  EXPECT_EQ(t.bar->Position(), 100);
}

TEST(TrackBar, DraggingNotifiesEachMoveAndShowsThePosition) {
  Bench t;
  t.MainWindowRange();
  const QPoint at = t.ThumbCentre();
  t.Mouse(QEvent::MouseButtonPress, at);
  t.Mouse(QEvent::MouseMove, at + QPoint(30, 0));
  ASSERT_EQ(t.seen.size(), 1u);
  EXPECT_GT(t.seen[0], 100);
  EXPECT_EQ(QToolTip::text(), QString::number(t.bar->Position()));
  t.Mouse(QEvent::MouseMove, QPoint(0, at.y()));
  t.Mouse(QEvent::MouseButtonRelease, QPoint(0, at.y()));
  EXPECT_EQ(t.seen, (std::vector<int>{t.seen[0], 5, 5}));
}

// Beside the thumb, also above the thin groove, a click pages toward the pointer:
// one notification for the step and one when the button comes up.
TEST(TrackBar, AClickBesideTheThumbPagesOnce) {
  Bench t;
  t.MainWindowRange();
  const platform::Rect thumb = t.bar->ThumbRect();
  const QPoint right(t.bar->Width() - 3, thumb.top + 1);
  t.Mouse(QEvent::MouseButtonPress, right);
  t.Mouse(QEvent::MouseButtonRelease, right);
  EXPECT_EQ(t.seen, (std::vector<int>{130, 130}));
  const QPoint left(2, thumb.top + thumb.height / 2);
  t.Mouse(QEvent::MouseButtonPress, left);
  t.Mouse(QEvent::MouseButtonRelease, left);
  EXPECT_EQ(t.bar->Position(), 100);
}

TEST(TrackBar, TicksStandAtEachStepAndAtTheEnd) {
  const struct {
    int min, max, frequency;
    std::vector<int> ticks;
  } cases[] = {
      {5, 300, 20, {5, 25, 45, 65, 85, 105, 125, 145, 165, 185, 205, 225, 245, 265, 285, 300}},
      {0, 10, 5, {0, 5, 10}},
      {-10, 10, 8, {-10, -2, 6, 10}},
      {0, 10, 0, {}},
      {0, 10, -3, {}},
      {0, 100000, 1, {0, 100000}},  // more than 10000 ticks: only the ends
  };
  for (const auto& c : cases) {
    Bench t;
    t.bar->SetMax(c.max);
    t.bar->SetMin(c.min);
    t.bar->SetFrequency(c.frequency);
    EXPECT_EQ(t.bar->Ticks(), c.ticks) << c.min << ".." << c.max << " every " << c.frequency;
  }
}

QImage Rendered(uint8_t tickMarks) {
  Bench t;
  t.MainWindowRange();
  t.bar->SetFrequency(20);
  t.bar->SetTickMarks(tickMarks);
  return platform::qt::WidgetOf(t.bar)->grab().toImage();
}

TEST(TrackBar, TickMarksOutsideTheRangeActAsBelow) {
  const QImage below = Rendered(0), above = Rendered(1), three = Rendered(3);
  EXPECT_EQ(three, below);
  EXPECT_NE(above, below);
  Bench t;
  t.bar->SetTickMarks(3);
  EXPECT_EQ(t.bar->TickMarks(), 0);
}

TEST(TrackBar, AVerticalBarHasItsMinimumAtTheTop) {
  Bench t(30, 165);
  t.bar->SetMax(100);
  t.bar->SetThumbLength(16);
  t.bar->SetOrientation(1);
  const platform::Rect top = t.bar->ThumbRect();
  EXPECT_EQ(top.width, 16);
  EXPECT_LT(top.top, 10);
  t.bar->SetPosition(100);
  EXPECT_GT(t.bar->ThumbRect().top + t.bar->ThumbRect().height, 155);
  // Up goes toward the minimum, so up the bar; Down toward the maximum.
  t.Key(Qt::Key_Up);
  EXPECT_EQ(t.bar->Position(), 99);
  t.Key(Qt::Key_Home);
  EXPECT_EQ(t.bar->Position(), 0);
  t.Key(Qt::Key_Down);
  EXPECT_EQ(t.bar->Position(), 1);
  // Dragging down raises the position; the tip shows the bar's own value.
  const QPoint at = t.ThumbCentre();
  t.Mouse(QEvent::MouseButtonPress, at);
  t.Mouse(QEvent::MouseMove, at + QPoint(0, 40));
  EXPECT_GT(t.bar->Position(), 1);
  EXPECT_EQ(QToolTip::text(), QString::number(t.bar->Position()));
  t.Mouse(QEvent::MouseButtonRelease, at + QPoint(0, 40));
  // Below the thumb the channel pages toward the maximum, above it toward the minimum.
  t.bar->SetPageSize(20);
  t.bar->SetPosition(50);
  const QPoint middle = t.ThumbCentre();
  for (const auto& [dy, expected] : {std::pair{50, 70}, std::pair{-50, 50}}) {
    t.Mouse(QEvent::MouseButtonPress, middle + QPoint(0, dy));
    t.Mouse(QEvent::MouseButtonRelease, middle + QPoint(0, dy));
    EXPECT_EQ(t.bar->Position(), expected) << dy;
  }
}

TEST(TrackBar, ThumbLengthIsTheThumbsSizeAcrossTheBar) {
  for (const int length : {12, 16, 24}) {
    Bench t;
    t.bar->SetThumbLength(length);
    EXPECT_EQ(t.bar->ThumbRect().height, length);
  }
}

// What the screen shows: the thumb drawn ThumbLength across (styles draw it inside
// its rectangle, which is made larger for that), on a groove that looks the same on
// either side of the thumb: nothing is filled from the minimum up to it.
TEST(TrackBar, TheThumbAsDrawnIsThumbLengthAcrossOnAPlainGroove) {
  for (const uint8_t orientation : {0, 1}) {
    for (const int length : {12, 16, 24}) {
      SCOPED_TRACE(testing::Message() << "orientation " << int(orientation) << ", " << length);
      const bool horizontal = orientation == 0;
      Bench t(horizontal ? 165 : 40, horizontal ? 40 : 165);
      t.MainWindowRange();
      t.bar->SetOrientation(orientation);
      t.bar->SetThumbLength(length);
      t.bar->SetPosition(150);
      QWidget* w = platform::qt::WidgetOf(t.parent);
      w->show();
      const QImage shot = w->grab().toImage();
      const QRgb background = shot.pixel(5, 5);
      const QPoint c = t.ThumbCentre() + QPoint(t.bar->Left(), t.bar->Top());
      auto drawn = [&](int along, int across) {
        return horizontal ? shot.pixel(along, across) : shot.pixel(across, along);
      };
      // The thumb's outline, darker than the window, bounds it; faint smoothing
      // outside it is no part of what the eye takes for the thumb.
      auto dark = [&](QRgb p) { return qGray(p) + 0x20 < qGray(background); };
      // Across the bar through the thumb's middle, out to the outline on each side.
      const int middle = horizontal ? c.x() : c.y(), at = horizontal ? c.y() : c.x();
      const int lowest = horizontal ? t.bar->Top() : t.bar->Left();
      const int highest = lowest + (horizontal ? t.bar->Height() : t.bar->Width()) - 1;
      int first = at, last = at;
      while (first > lowest && !dark(drawn(middle, first))) --first;
      while (first > lowest && dark(drawn(middle, first - 1))) --first;
      while (last < highest && !dark(drawn(middle, last))) ++last;
      while (last < highest && dark(drawn(middle, last + 1))) ++last;
      EXPECT_EQ(last - first + 1, length);
      // The groove just inside either end of the bar, across the thumb's band.
      const int start = horizontal ? t.bar->Left() : t.bar->Top();
      std::vector<QRgb> low, high;
      for (int y = first; y <= last; ++y) {
        low.push_back(drawn(start + 12, y));
        high.push_back(drawn(start + 165 - 13, y));
      }
      EXPECT_NE(std::count(low.begin(), low.end(), background), std::ssize(low)) << "no groove";
      EXPECT_EQ(low, high);
    }
  }
}

// The parent paints behind the bar, whatever colour the bar is given.
TEST(TrackBar, TheParentPaintsTheBackground) {
  Bench t;
  EXPECT_TRUE(t.bar->ParentColor());
  t.bar->SetColor(0x0000FF);
  EXPECT_FALSE(platform::qt::WidgetOf(t.bar)->autoFillBackground());
  t.parent->SetColor(0x00FF00);
  const QImage shot = platform::qt::WidgetOf(t.parent)->grab().toImage();
  EXPECT_EQ(shot.pixelColor(10 + 163, 11), QColor(0, 255, 0));  // the bar's top right corner
}

}  // namespace
