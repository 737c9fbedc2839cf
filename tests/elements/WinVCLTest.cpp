#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "ElementHarness.h"

namespace {

using platform::TMessage;

// Real toolkit events reach the element as the messages of its window procedure.
TEST(MessageHook, MouseKeysAndWheelBecomeEvents) {
  Host host;
  TProbe probe(&host.record);
  CommonSettings(probe);
  probe.Build();
  LiveDispatch live;
  Recorder down, chars, wheel;
  probe.onMouseDown = MakeLink<&Recorder::Receive>(0, down);
  probe.onKeyChar = MakeLink<&Recorder::Receive>(0, chars);
  probe.onMouseWheel = MakeLink<&Recorder::Receive>(0, wheel);
  QWidget* w = platform::qt::WidgetOf(probe.Control);

  const struct {
    Qt::MouseButton button;
    Qt::KeyboardModifiers mods;
    int32_t expected;
  } presses[] = {
      {Qt::LeftButton, Qt::NoModifier, 1},
      {Qt::RightButton, Qt::NoModifier, 2},
      {Qt::LeftButton, Qt::ShiftModifier, 1 | 4},
      {Qt::RightButton, Qt::ControlModifier, 2 | 8},
  };
  for (const auto& p : presses) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), p.button,
                  p.button, p.mods);
    QApplication::sendEvent(w, &e);
  }
  ASSERT_EQ(down.calls.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(down.calls[i].number, presses[i].expected) << i;

  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(w, &key);
  ASSERT_EQ(chars.calls.size(), 1u);
  EXPECT_EQ(chars.calls[0].text, "a");

  // The delta rides in wParam's high word; the division truncates toward zero.
  const struct {
    int16_t delta;
    uint16_t flags;
    int32_t expected;
  } wheels[] = {{-120, 0, -120},
                {-120, platform::MK_CONTROL, -119},
                {120, 0, 120},
                {120, platform::MK_SHIFT, 120}};
  for (const auto& c : wheels)
    platform::SendMessage(probe.Control, platform::WM_MOUSEWHEEL,
                          (uintptr_t(uint16_t(c.delta)) << 16) | c.flags, 0);
  ASSERT_EQ(wheel.calls.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(wheel.calls[i].number, wheels[i].expected) << i;
}

TEST(MessageHook, AppMessageShowsTheDebugBox) {
  static TText shown;
  const TMessageBoxFunction saved = DebugMessageBox;
  DebugMessageBox = [](const TText& text, const TText&) { shown = text; };
  Host host;
  TProbe probe(&host.record);
  CommonSettings(probe);
  probe.Build();
  platform::SendMessage(probe.Control, 0x8300, 0, 0);
  DebugMessageBox = saved;
  EXPECT_EQ(shown, "Application.Create and Run");
}

TEST(MessageHook, EventsComeBeforeTheControlAndNothingIsSwallowed) {
  Host host;
  TProbe probe(&host.record);
  CommonSettings(probe);
  probe.Build();
  LiveDispatch live;
  // A procedure installed under the hook sees each message after the element's event.
  struct Under {
    platform::TWindowProc saved;
    std::vector<uint32_t>* log;
    void Proc(TMessage& m) {
      if (m.Msg == platform::WM_KEYDOWN) log->push_back(2);
      saved(m);
    }
  };
  struct Listener {
    std::vector<uint32_t>* log;
    void Receive(TData&, uint16_t) { log->push_back(1); }
  };
  std::vector<uint32_t> log;
  Under under{probe.SavedWindowProc, &log};
  probe.SavedWindowProc = platform::TWindowProc::Bind<&Under::Proc>(&under);
  Listener listener{&log};
  probe.onKeyDown = MakeLink<&Listener::Receive>(0, listener);
  platform::SendMessage(probe.Control, platform::WM_KEYDOWN, 0x41, 0);
  EXPECT_EQ(log, (std::vector<uint32_t>{1, 2}));
}

TEST(MessageHook, NothingIsDeliveredWhileDispatchIsIdle) {
  Host host;
  TProbe probe(&host.record);
  CommonSettings(probe);
  Recorder r;
  probe.onResize = MakeLink<&Recorder::Receive>(0, r);
  probe.Build();
  platform::SendMessage(probe.Control, platform::WM_SIZE, 0, 0);
  EXPECT_TRUE(r.calls.empty());
}

TEST(MessageHook, ADestroyedElementHearsNoMoreMessages) {
  Host host;
  auto probe = std::make_unique<TProbe>(&host.record);
  CommonSettings(*probe);
  probe->Build();
  platform::Control* control = probe->Control;
  probe.reset();
  ASSERT_TRUE(platform::Control::IsAlive(control));
  platform::SendMessage(control, 0x8300, 0, 0);  // would reach the freed element
  platform::SendMessage(control, platform::WM_SIZE, 0, 0);
  SUCCEED();
}

TEST(BaseBuild, MarginsTabStopsAndAlignment) {
  const struct {
    int32_t margins, left;
    int32_t tabOrder;
    uint8_t align;
    platform::Margins expectMargins;
    bool expectTabStop;
    platform::Align expectAlign;
  } cases[] = {
      {4, 10, 0, 0, {4, 4, 4, 4}, true, platform::Align::None},
      {0, 10, -1, 2, {10, 0, 0, 0}, false, platform::Align::Top},
      {-1, 7, 5, 5, {7, 0, 0, 0}, true, platform::Align::Client},
      {0, 0, 0, 6, {0, 0, 0, 0}, true, platform::Align::Left},  // 6 leaves it as made
  };
  for (const auto& c : cases) {
    Host host;
    TProbe probe(&host.record);
    CommonSettings(probe);
    probe.Margins = c.margins;
    probe.MarginLeft = c.left;
    probe.TabOrder = c.tabOrder;
    probe.Align = c.align;
    probe.createdAlign = platform::Align::Left;
    probe.Build();
    const platform::Margins m = probe.Control->GetMargins();
    EXPECT_EQ(m.left, c.expectMargins.left);
    EXPECT_EQ(m.top, c.expectMargins.top);
    EXPECT_EQ(m.right, c.expectMargins.right);
    EXPECT_EQ(m.bottom, c.expectMargins.bottom);
    EXPECT_EQ(probe.Control->TabStop(), c.expectTabStop);
    EXPECT_EQ(probe.Control->GetAlign(), c.expectAlign);
  }
}

TEST(BaseBuild, ParentNameFindsARegisteredControlInAnyLetterCase) {
  Host host;
  TProbe target(&host.record);
  CommonSettings(target);
  target.Name = "HostPanel7";
  target.Build();
  TProbe moved(&host.record);
  CommonSettings(moved);
  moved.ParentName = "hostpanel7";
  moved.ParentAlign = 5;
  moved.Build();
  EXPECT_EQ(moved.Control->Parent(), target.Control);
  EXPECT_EQ(moved.Align, 5);
  EXPECT_EQ(moved.Control->GetAlign(), platform::Align::Client);

  TProbe stays(&host.record);
  CommonSettings(stays);
  stays.ParentName = "nobody";
  stays.ParentAlign = 5;
  stays.Build();
  EXPECT_EQ(stays.Control->Parent(), host.window.get());
  EXPECT_EQ(stays.Align, 0);
}

TEST(BaseBuild, CommonSettingsReachTheControl) {
  Host host;
  TProbe probe(&host.record);
  CommonSettings(probe);
  probe.Left = 12;
  probe.Top = 34;
  probe.Color = 0x00C0DCC0;
  probe.Font = MakeFontRec("MS Sans Serif", 8, 1 | 4, 0x0000FF, 1);
  probe.Hint = "tip";
  probe.MinWidth = 150;
  probe.Build();
  platform::Control* c = probe.Control;
  EXPECT_EQ(c->Left(), 12);
  EXPECT_EQ(c->Top(), 34);
  EXPECT_EQ(c->Width(), 150);  // the minimum wins over the width
  EXPECT_EQ(c->Height(), 50);
  EXPECT_EQ(c->Color(), 0x00C0DCC0u);
  EXPECT_EQ(c->FontColor(), 0x0000FFu);
  EXPECT_EQ(c->FontStyle(), 1 | 4);
  EXPECT_TRUE(c->ShowHint());
  EXPECT_EQ(c->Hint(), "tip");
  EXPECT_FALSE(c->FontFamily().empty());  // a missing face is matched by another
}

}  // namespace
