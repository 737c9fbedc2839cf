#include "platform/Splitter.h"
#include "platform/qt/Backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/qt/QtColors.h"

namespace {

using platform::Align;
using platform::Control;
using platform::Rect;
using platform::Splitter;
using platform::WinControl;

// Rectangles compared as their four numbers, which read well when a test fails.
std::array<int, 4> Numbers(const Rect& r) {
  return {r.left, r.top, r.width, r.height};
}
#define EXPECT_RECT(actual, ...) EXPECT_EQ(Numbers(actual), Numbers(__VA_ARGS__))

// The main window's client area with one aligned control in it.
struct Window {
  explicit Window(Align align, Rect bounds) {
    parent.SetBounds(0, 0, 747, 529);
    control = new WinControl(&parent);
    control->SetColor(0x808080);
    control->SetBounds(bounds.left, bounds.top, bounds.width, bounds.height);
    control->SetAlign(align);
  }
  WinControl parent{nullptr};
  WinControl* control;
};

// The element base's order of calls.
Splitter* Attach(Control* control, bool snapped = false) {
  auto* s = new Splitter(control->Parent());
  s->SetSize(8);
  s->SetIsSnapped(snapped);
  s->SetButtonCursor(3);
  s->SetButtonVisible(true);
  s->SetButtonAlign(Splitter::ButtonAlign::Center);
  s->SetButtonPosition(0);
  s->SetButtonWidthType(Splitter::ButtonWidthType::Pixels);
  s->SetButtonWidth(100);
  s->SetAutoHighlightColor(false);
  s->SetArrowColor(0x800000);
  s->SetButtonColor(0xFF00000F);
  s->SetButtonHighlightColor(0xFFCFCF);
  s->SetTextureColor1(0xFF000014);
  s->SetTextureColor2(0xFF000010);
  s->SetAllowDrag(true);
  s->SetEnabled(true);
  s->SetVisible(true);
  s->SetAlignControl(control);
  s->SetAlign(control->GetAlign());
  return s;
}

// Mouse input in the bar's own coordinates, with the screen position to match.
void Send(Splitter* s, QEvent::Type type, QPoint at, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), platform::qt::WidgetOf(s)->mapToGlobal(QPointF(at)), button,
                buttons, Qt::NoModifier);
  QApplication::sendEvent(platform::qt::WidgetOf(s), &e);
}
void Press(Splitter* s, QPoint at) {
  Send(s, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
void Drag(Splitter* s, QPoint at) {
  Send(s, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}
void Release(Splitter* s, QPoint at) {
  Send(s, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
void Hover(Splitter* s, QPoint at) {
  Send(s, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}
void Click(Splitter* s, QPoint at) {
  Press(s, at);
  Release(s, at);
}

// A point of the parent's client area in the bar's coordinates, where the bar is now.
QPoint FromParent(const Splitter* s, int x, int y) {
  return QPoint(x - s->Left(), y - s->Top());
}

QPoint ButtonMiddle(const Splitter* s) {
  const Rect b = s->ButtonRect();
  return QPoint(b.left + b.width / 2, b.top + b.height / 2);
}

// Presses at `from`, moves to `to` and lets go, both given in the parent's client area.
void DragInParent(Splitter* s, QPoint from, QPoint to) {
  Press(s, FromParent(s, from.x(), from.y()));
  Drag(s, FromParent(s, to.x(), to.y()));
  Release(s, FromParent(s, to.x(), to.y()));
}

QImage Picture(Control* c) {
  return platform::qt::WidgetOf(c)->grab().toImage();
}

// --------------------------------------------------------------- placement

TEST(Splitter, StandsRightBelowTheTopControlOfTheMainWindow) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  EXPECT_RECT(s->Bounds(), Rect{0, 390, 747, 8});
  EXPECT_EQ(platform::qt::WidgetOf(s)->geometry(), QRect(0, 390, 747, 8));
  EXPECT_RECT(w.control->Bounds(), Rect{0, 0, 747, 390});
  EXPECT_FALSE(s->IsSnapped());
}

// Another control of the same side, made before the bar, stays outside of it.
TEST(Splitter, GoesBetweenItsControlAndTheNextOneOnTheSameSide) {
  Window w(Align::Top, {0, 0, 747, 100});
  auto* below = new WinControl(&w.parent);
  below->SetBounds(0, 100, 747, 50);
  below->SetAlign(Align::Top);
  Splitter* s = Attach(w.control);
  EXPECT_RECT(w.control->Bounds(), Rect{0, 0, 747, 100});
  EXPECT_RECT(s->Bounds(), Rect{0, 100, 747, 8});
  EXPECT_RECT(below->Bounds(), Rect{0, 108, 747, 50});
  // Still so when it is placed again after the control grew past where the other
  // one was given.
  DragInParent(s, {100, 100}, {100, 150});
  s->SetSize(10);
  EXPECT_RECT(w.control->Bounds(), Rect{0, 0, 747, 150});
  EXPECT_RECT(s->Bounds(), Rect{0, 150, 747, 10});
  EXPECT_RECT(below->Bounds(), Rect{0, 160, 747, 50});
}

// The parent orders by position, not by who came first.
TEST(Splitter, StandsBelowItsControlWhenMadeBeforeIt) {
  WinControl parent(nullptr);
  parent.SetBounds(0, 0, 747, 529);
  auto* s = new Splitter(&parent);
  auto* control = new WinControl(&parent);
  control->SetBounds(0, 0, 747, 390);
  control->SetAlign(Align::Top);
  s->SetSize(8);
  s->SetAlignControl(control);
  s->SetAlign(Align::Top);
  EXPECT_RECT(s->Bounds(), Rect{0, 390, 747, 8});
  EXPECT_RECT(control->Bounds(), Rect{0, 0, 747, 390});
  DragInParent(s, {100, 390}, {100, 300});
  EXPECT_RECT(s->Bounds(), Rect{0, 300, 747, 8});
  s->SetIsSnapped(true);
  EXPECT_RECT(s->Bounds(), Rect{0, 0, 747, 8});
  EXPECT_EQ(control->Height(), 0);
}

struct PlaceCase {
  Align align;
  Rect control;
  Rect bar;
};

// Every side, with its size, side and control given in each order.
TEST(Splitter, TakesItsPlaceOnEachSideWhateverTheOrderOfCalls) {
  const PlaceCase cases[] = {
      {Align::Top, {0, 0, 747, 390}, {0, 390, 747, 8}},
      {Align::Bottom, {0, 139, 747, 390}, {0, 131, 747, 8}},
      {Align::Left, {0, 0, 390, 529}, {390, 0, 8, 529}},
      {Align::Right, {357, 0, 390, 529}, {349, 0, 8, 529}},
  };
  using Step = std::function<void(Splitter*, Control*)>;
  const Step size = [](Splitter* s, Control*) { s->SetSize(8); };
  const Step control = [](Splitter* s, Control* c) { s->SetAlignControl(c); };
  const Step side = [](Splitter* s, Control* c) { s->SetAlign(c->GetAlign()); };
  // Through the base class, the bar learns of its side only while it is arranged.
  const Step baseSide = [](Splitter* s, Control* c) {
    static_cast<Control*>(s)->SetAlign(c->GetAlign());
  };
  const std::vector<std::vector<Step>> orders = {
      {size, control, side},     {size, side, control}, {side, control, size},
      {control, side, size},     {side, size, control}, {size, control, baseSide},
      {baseSide, control, size},
  };
  for (const PlaceCase& c : cases) {
    for (size_t o = 0; o < orders.size(); ++o) {
      SCOPED_TRACE(testing::Message() << "side " << int(c.align) << ", order " << o);
      Window w(c.align, c.control);
      auto* s = new Splitter(&w.parent);
      for (const Step& step : orders[o]) step(s, w.control);
      EXPECT_RECT(s->Bounds(), c.bar);
      EXPECT_RECT(w.control->Bounds(), c.control);
    }
  }
}

TEST(Splitter, FollowsANewSize) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  s->SetSize(12);
  EXPECT_RECT(s->Bounds(), Rect{0, 390, 747, 12});
}

// --------------------------------------------------------------- dragging

TEST(Splitter, DragFromTheBarsTopTo300GivesTheControlHeight300) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  Press(s, FromParent(s, 100, 390));
  Drag(s, FromParent(s, 100, 300));
  // Live: the control has its new size before the button is let go.
  EXPECT_EQ(w.control->Height(), 300);
  EXPECT_EQ(s->Top(), 300);
  EXPECT_EQ(platform::qt::WidgetOf(s)->cursor().shape(), Qt::SizeVerCursor);
  Release(s, FromParent(s, 100, 300));
  EXPECT_RECT(w.control->Bounds(), Rect{0, 0, 747, 300});
  EXPECT_RECT(s->Bounds(), Rect{0, 300, 747, 8});
}

// Taken in its middle, the bar keeps the pointer in its middle: no jump.
TEST(Splitter, KeepsWhereThePointerTookHoldOfIt) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  Press(s, FromParent(s, 100, 394));
  Drag(s, FromParent(s, 100, 396));
  EXPECT_EQ(w.control->Height(), 392);
  Drag(s, FromParent(s, 100, 304));
  Release(s, FromParent(s, 100, 304));
  EXPECT_EQ(w.control->Height(), 300);
  EXPECT_EQ(s->Top(), 300);
}

struct DragCase {
  Align align;
  Rect control;
  QPoint from, to;  // in the parent
  Rect controlAfter, barAfter;
};

TEST(Splitter, DragsTheControlOnEachSideAndStaysInTheParent) {
  const DragCase cases[] = {
      {Align::Top, {0, 0, 747, 390}, {100, 390}, {100, 300}, {0, 0, 747, 300}, {0, 300, 747, 8}},
      {Align::Bottom,
       {0, 139, 747, 390},
       {100, 138},
       {100, 238},
       {0, 239, 747, 290},
       {0, 231, 747, 8}},
      {Align::Left, {0, 0, 390, 529}, {390, 100}, {200, 100}, {0, 0, 200, 529}, {200, 0, 8, 529}},
      {Align::Right,
       {357, 0, 390, 529},
       {356, 100},
       {456, 100},
       {457, 0, 290, 529},
       {449, 0, 8, 529}},
      // Beyond the parent: the bar stops at its edge, the control at nothing.
      {Align::Top, {0, 0, 747, 390}, {100, 390}, {100, 600}, {0, 0, 747, 521}, {0, 521, 747, 8}},
      {Align::Top, {0, 0, 747, 390}, {100, 390}, {100, -50}, {0, 0, 747, 0}, {0, 0, 747, 8}},
      {Align::Bottom,
       {0, 139, 747, 390},
       {100, 138},
       {100, 900},
       {0, 529, 747, 0},
       {0, 521, 747, 8}},
      {Align::Right, {357, 0, 390, 529}, {356, 100}, {-100, 100}, {8, 0, 739, 529}, {0, 0, 8, 529}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "side " << int(c.align) << " to " << c.to.x() << ", " << c.to.y());
    Window w(c.align, c.control);
    Splitter* s = Attach(w.control);
    DragInParent(s, c.from, c.to);
    EXPECT_RECT(w.control->Bounds(), c.controlAfter);
    EXPECT_RECT(s->Bounds(), c.barAfter);
    EXPECT_EQ(
        platform::qt::WidgetOf(s)->cursor().shape(),
        c.align == Align::Left || c.align == Align::Right ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  }
}

// Other controls aligned along the bar's way (the main window's info line at the
// bottom) keep their room: dragged as far as it goes, the bar stops clear of them
// and can be taken hold of again.
TEST(Splitter, StopsClearOfTheControlsAlignedAlongItsWay) {
  const struct {
    const char* what;
    Align align, otherAlign;
    Rect control, other;
    bool otherVisible, otherWithMargins;
    QPoint from, to;
    int most;  // the control's size when dragged past the end
  } cases[] = {
      {"the info line below",
       Align::Top,
       Align::Bottom,
       {0, 0, 747, 390},
       {0, 514, 747, 15},
       true,
       false,
       {100, 390},
       {100, 600},
       529 - 15 - 8},
      {"a bar on the same side first",
       Align::Top,
       Align::Top,
       {0, 0, 747, 390},
       {0, 0, 747, 20},
       true,
       false,
       {100, 410},
       {100, 600},
       529 - 20 - 8},
      {"its margins count",
       Align::Top,
       Align::Bottom,
       {0, 0, 747, 390},
       {0, 514, 747, 15},
       true,
       true,
       {100, 390},
       {100, 600},
       529 - 15 - 3 - 3 - 8},
      {"a hidden one takes no room",
       Align::Top,
       Align::Bottom,
       {0, 0, 747, 390},
       {0, 514, 747, 15},
       false,
       false,
       {100, 390},
       {100, 600},
       529 - 8},
      {"a panel on the right",
       Align::Left,
       Align::Right,
       {0, 0, 390, 529},
       {647, 0, 100, 529},
       true,
       false,
       {390, 100},
       {900, 100},
       747 - 100 - 8},
      {"across the way is no obstacle",
       Align::Left,
       Align::Bottom,
       {0, 0, 390, 529},
       {0, 514, 747, 15},
       true,
       false,
       {390, 100},
       {900, 100},
       747 - 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WinControl parent(nullptr);
    parent.SetBounds(0, 0, 747, 529);
    // The other control is made first, as the main window's label comes before the bar.
    auto* other = new WinControl(&parent);
    other->SetBounds(c.other.left, c.other.top, c.other.width, c.other.height);
    other->SetAlignWithMargins(c.otherWithMargins);
    other->SetAlign(c.otherAlign);
    other->SetVisible(c.otherVisible);
    auto* control = new WinControl(&parent);
    control->SetBounds(c.control.left, c.control.top, c.control.width, c.control.height);
    control->SetAlign(c.align);
    Splitter* s = Attach(control);
    DragInParent(s, c.from, c.to);
    const bool upright = c.align == Align::Left;
    EXPECT_EQ(upright ? control->Width() : control->Height(), c.most);
    if (c.otherVisible && c.otherAlign != Align::Top && c.otherAlign != Align::Left &&
        (upright == (c.otherAlign == Align::Right))) {
      // The whole bar lies before the other control.
      const Rect o = other->Bounds(), b = s->Bounds();
      EXPECT_LE(upright ? b.right() : b.bottom(), upright ? o.left : o.top);
    }
    // And it comes back from there.
    const QPoint back = upright ? QPoint(s->Left() + 2, 100) : QPoint(100, s->Top() + 2);
    const QPoint to = upright ? QPoint(back.x() - 100, 100) : QPoint(100, back.y() - 100);
    DragInParent(s, back, to);
    EXPECT_EQ(upright ? control->Width() : control->Height(), c.most - 100);
  }
}

TEST(Splitter, IgnoresDragsWhenDraggingIsOff) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  s->SetAllowDrag(false);
  DragInParent(s, {100, 390}, {100, 300});
  EXPECT_EQ(w.control->Height(), 390);
  EXPECT_EQ(s->Top(), 390);
  Hover(s, FromParent(s, 100, 392));
  EXPECT_EQ(platform::qt::WidgetOf(s)->cursor().shape(), Qt::ArrowCursor);
}

// Moves without the button held only hover.
TEST(Splitter, DoesNotDragWithoutTheButtonHeld) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  Hover(s, FromParent(s, 100, 392));
  Hover(s, FromParent(s, 100, 300));
  EXPECT_EQ(w.control->Height(), 390);
}

// --------------------------------------------------------------- the button

TEST(Splitter, ButtonClickCollapsesTheControlAndASecondBringsItBack) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  Click(s, ButtonMiddle(s));
  EXPECT_TRUE(s->IsSnapped());
  EXPECT_EQ(w.control->Height(), 0);
  EXPECT_RECT(s->Bounds(), Rect{0, 0, 747, 8});
  Click(s, ButtonMiddle(s));
  EXPECT_FALSE(s->IsSnapped());
  EXPECT_EQ(w.control->Height(), 390);
  EXPECT_RECT(s->Bounds(), Rect{0, 390, 747, 8});
}

TEST(Splitter, ButtonWorksWhenDraggingIsOff) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  s->SetAllowDrag(false);
  Click(s, ButtonMiddle(s));
  EXPECT_TRUE(s->IsSnapped());
  EXPECT_EQ(w.control->Height(), 0);
}

// Let go away from the button, a press on it does nothing, as with any button.
TEST(Splitter, ButtonPressReleasedElsewhereDoesNotToggle) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  Press(s, ButtonMiddle(s));
  Drag(s, QPoint(10, 4));
  Release(s, QPoint(10, 4));
  EXPECT_FALSE(s->IsSnapped());
  EXPECT_EQ(w.control->Height(), 390);
  EXPECT_EQ(s->Top(), 390);
}

TEST(Splitter, SnapsFromCodeOnEachSide) {
  const PlaceCase cases[] = {
      {Align::Top, {0, 0, 747, 390}, {0, 0, 747, 8}},
      {Align::Bottom, {0, 139, 747, 390}, {0, 521, 747, 8}},
      {Align::Left, {0, 0, 390, 529}, {0, 0, 8, 529}},
      {Align::Right, {357, 0, 390, 529}, {739, 0, 8, 529}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << int(c.align));
    Window w(c.align, c.control);
    Splitter* s = Attach(w.control);
    s->SetIsSnapped(true);
    EXPECT_TRUE(s->IsSnapped());
    EXPECT_RECT(s->Bounds(), c.bar);
    const bool upright = c.align == Align::Left || c.align == Align::Right;
    EXPECT_EQ(upright ? w.control->Width() : w.control->Height(), 0);
    s->SetIsSnapped(true);  // once collapsed, the size to come back to stays
    s->SetIsSnapped(false);
    EXPECT_FALSE(s->IsSnapped());
    EXPECT_RECT(w.control->Bounds(), c.control);
  }
}

// The element base says whether it starts snapped before the bar knows its control.
TEST(Splitter, SnappedBeforeItHasItsControl) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control, /*snapped=*/true);
  EXPECT_TRUE(s->IsSnapped());
  EXPECT_EQ(w.control->Height(), 0);
  EXPECT_EQ(s->Top(), 0);
  Click(s, ButtonMiddle(s));
  EXPECT_EQ(w.control->Height(), 390);
  EXPECT_EQ(s->Top(), 390);
}

// The picture area grows with the window by its anchors; collapsed, it stays so.
TEST(Splitter, StaysCollapsedWhenTheParentGrows) {
  Window w(Align::Top, {0, 0, 747, 390});
  w.control->SetAnchors(platform::AnchorLeft | platform::AnchorTop | platform::AnchorBottom);
  Splitter* s = Attach(w.control);
  Click(s, ButtonMiddle(s));
  w.parent.SetBounds(0, 0, 747, 629);
  EXPECT_EQ(w.control->Height(), 0);
  EXPECT_EQ(s->Top(), 0);
  Click(s, ButtonMiddle(s));
  EXPECT_EQ(w.control->Height(), 390);
  EXPECT_EQ(s->Top(), 390);
}

TEST(Splitter, ADragWhileSnappedUnsnaps) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  s->SetIsSnapped(true);
  DragInParent(s, {100, 0}, {100, 200});
  EXPECT_FALSE(s->IsSnapped());
  EXPECT_EQ(w.control->Height(), 200);
  // Nothing to come back to any more: snapping again remembers the dragged size.
  s->SetIsSnapped(true);
  s->SetIsSnapped(false);
  EXPECT_EQ(w.control->Height(), 200);
}

struct ButtonCase {
  Splitter::ButtonAlign align;
  int position;
  Splitter::ButtonWidthType type;
  int width;
  Rect expected;
};

TEST(Splitter, ButtonRectangle) {
  using A = Splitter::ButtonAlign;
  using T = Splitter::ButtonWidthType;
  const ButtonCase cases[] = {
      {A::Center, 0, T::Pixels, 100, {323, 1, 100, 6}},
      {A::Center, 50, T::Pixels, 100, {323, 1, 100, 6}},  // no position when centred
      {A::LeftTop, 20, T::Pixels, 100, {20, 1, 100, 6}},
      {A::RightBottom, 20, T::Pixels, 100, {627, 1, 100, 6}},
      {A::Center, 0, T::Percentage, 50, {187, 1, 373, 6}},
      {A::LeftTop, 10, T::Percentage, 20, {10, 1, 149, 6}},
      {A::RightBottom, 0, T::Percentage, 100, {0, 1, 747, 6}},
  };
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "align " << int(c.align) << ", position " << c.position
                                    << ", width " << c.width << " type " << int(c.type));
    s->SetButtonAlign(c.align);
    s->SetButtonPosition(c.position);
    s->SetButtonWidthType(c.type);
    s->SetButtonWidth(c.width);
    EXPECT_RECT(s->ButtonRect(), c.expected);
  }
}

TEST(Splitter, ButtonRectangleOfAnUprightBar) {
  Window w(Align::Left, {0, 0, 390, 529});
  Splitter* s = Attach(w.control);
  EXPECT_RECT(s->ButtonRect(), Rect{1, 214, 6, 100});
  s->SetButtonAlign(Splitter::ButtonAlign::RightBottom);
  s->SetButtonPosition(9);
  EXPECT_RECT(s->ButtonRect(), Rect{1, 420, 6, 100});
}

// Without its button, the whole bar drags.
TEST(Splitter, HiddenButtonHasNoRectangleAndIsNotClicked) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  s->SetButtonVisible(false);
  EXPECT_RECT(s->ButtonRect(), Rect{});
  Click(s, QPoint(373, 4));
  EXPECT_FALSE(s->IsSnapped());
  DragInParent(s, {373, 390}, {373, 250});
  EXPECT_EQ(w.control->Height(), 250);
}

TEST(Splitter, CursorOverTheButtonAndOverTheBar) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  Hover(s, ButtonMiddle(s));
  EXPECT_EQ(platform::qt::WidgetOf(s)->cursor().shape(), Qt::PointingHandCursor);
  Hover(s, QPoint(10, 4));
  EXPECT_EQ(platform::qt::WidgetOf(s)->cursor().shape(), Qt::SizeVerCursor);
  s->SetButtonCursor(0);
  Hover(s, ButtonMiddle(s));
  EXPECT_EQ(platform::qt::WidgetOf(s)->cursor().shape(), Qt::ArrowCursor);
}

// --------------------------------------------------------------- drawing

TEST(Splitter, HoveredButtonTakesItsHighlightColour) {
  for (bool autoHighlight : {false, true}) {
    SCOPED_TRACE(autoHighlight ? "derived highlight" : "own highlight");
    Window w(Align::Top, {0, 0, 747, 390});
    Splitter* s = Attach(w.control);
    s->SetButtonColor(0x604020);
    s->SetButtonHighlightColor(0xFFCFCF);
    s->SetAutoHighlightColor(autoHighlight);
    const QPoint middle = ButtonMiddle(s);
    const QColor face = platform::ToQColor(0x604020);
    EXPECT_EQ(Picture(s).pixelColor(middle), face);

    Hover(s, middle);
    const QColor hot = Picture(s).pixelColor(middle);
    if (!autoHighlight) {
      EXPECT_EQ(hot, platform::ToQColor(0xFFCFCF));
    } else {
      EXPECT_NE(hot, platform::ToQColor(0xFFCFCF));
      EXPECT_GT(hot.red(), face.red());
      EXPECT_GT(hot.green(), face.green());
      EXPECT_GT(hot.blue(), face.blue());
      EXPECT_NEAR(hot.hsvHue(), face.hsvHue(), 3);
    }

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(platform::qt::WidgetOf(s), &leave);
    EXPECT_EQ(Picture(s).pixelColor(middle), face);
  }
}

// Rows of arrow pixels on the button: a tip row of few pixels, a base row of many.
std::vector<int> ArrowRows(const QImage& image, const Rect& button, const QColor& arrow) {
  std::vector<int> rows;
  for (int y = button.top; y < button.bottom(); ++y) {
    int n = 0;
    for (int x = button.left; x < button.right(); ++x) n += image.pixelColor(x, y) == arrow;
    if (n > 0) rows.push_back(n);
  }
  return rows;
}

TEST(Splitter, ArrowsPointToTheControlAndAwayOnceSnapped) {
  for (Align align : {Align::Top, Align::Bottom}) {
    SCOPED_TRACE(testing::Message() << "side " << int(align));
    Window w(align, align == Align::Top ? Rect{0, 0, 747, 390} : Rect{0, 139, 747, 390});
    Splitter* s = Attach(w.control);
    const QColor arrow = platform::ToQColor(0x800000);
    std::vector<int> rows = ArrowRows(Picture(s), s->ButtonRect(), arrow);
    ASSERT_GE(rows.size(), 2u);
    const bool up = rows.front() < rows.back();
    EXPECT_EQ(up, align == Align::Top);

    s->SetIsSnapped(true);
    rows = ArrowRows(Picture(s), s->ButtonRect(), arrow);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.front() < rows.back(), !up);
  }
}

TEST(Splitter, BarInTheParentsColourWithTheGripInTheTextureColours) {
  Window w(Align::Top, {0, 0, 747, 390});
  w.parent.SetColor(0xA0C0E0);
  Splitter* s = Attach(w.control);
  s->SetTextureColor1(0x0000FF);
  s->SetTextureColor2(0x00FF00);
  const QImage image = Picture(s);
  EXPECT_EQ(image.pixelColor(1, 0), platform::ToQColor(0xA0C0E0));
  const Rect b = s->ButtonRect();
  int onBar[2] = {0, 0}, onButton[2] = {0, 0};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const bool inButton = x >= b.left && x < b.right() && y >= b.top && y < b.bottom();
      for (int i = 0; i < 2; ++i)
        if (c == platform::ToQColor(i == 0 ? 0x0000FF : 0x00FF00))
          ++(inButton ? onButton : onBar)[i];
    }
  EXPECT_GT(onBar[0], 0);
  EXPECT_GT(onBar[1], 0);
  EXPECT_GT(onButton[0], 0);
  EXPECT_GT(onButton[1], 0);
}

// --------------------------------------------------------------- lifetime

TEST(Splitter, OutlivesItsControl) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  delete w.control;
  DragInParent(s, {100, 390}, {100, 300});
  Click(s, ButtonMiddle(s));
  EXPECT_TRUE(s->IsSnapped());
  s->SetSize(10);
  EXPECT_EQ(s->Height(), 10);
}

TEST(Splitter, GoesWithItsParent) {
  auto w = std::make_unique<Window>(Align::Top, Rect{0, 0, 747, 390});
  Splitter* s = Attach(w->control);
  w.reset();
  EXPECT_FALSE(Control::IsAlive(s));
}

// A busy window system may hand over a move whose own position still counts from
// where the bar stood before the last move: the bar follows the pointer on the screen.
TEST(Splitter, FollowsThePointerWhenAMoveCountsFromAnOldPlace) {
  Window w(Align::Top, {0, 0, 747, 390});
  Splitter* s = Attach(w.control);
  Press(s, FromParent(s, 100, 394));
  Drag(s, FromParent(s, 100, 350));
  ASSERT_EQ(s->Top(), 346);
  QWidget* bar = platform::qt::WidgetOf(s);
  const QPointF screen = bar->parentWidget()->mapToGlobal(QPointF(100, 300));
  QMouseEvent stale(QEvent::MouseMove, QPointF(100, 300 - 390), screen, Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &stale);
  EXPECT_EQ(w.control->Height(), 296);
  EXPECT_EQ(s->Top(), 296);
}

}  // namespace
