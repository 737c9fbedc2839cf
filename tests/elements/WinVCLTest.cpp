#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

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

  // The delta rides in wParam's high word, a signed 16-bit value whatever the flags.
  const struct {
    int16_t delta;
    uint16_t flags;
    int32_t expected;
  } wheels[] = {{-120, 0, -120},
                {-120, platform::MK_CONTROL, -120},
                {120, 0, 120},
                {120, platform::MK_SHIFT, 120}};
  for (const auto& c : wheels)
    platform::SendMessage(probe.Control, platform::WM_MOUSEWHEEL,
                          (uintptr_t(uint16_t(c.delta)) << 16) | c.flags, 0);
  ASSERT_EQ(wheel.calls.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(wheel.calls[i].number, wheels[i].expected) << i;
}

// Records what reaches the control under the element's hook, and passes it on.
struct MessageLog {
  platform::TWindowProc saved;
  std::vector<TMessage> seen;
  void Proc(TMessage& m) {
    seen.push_back(m);
    saved(m);
  }
  void InstallUnder(TWinVCL& e) {
    saved = e.SavedWindowProc;
    e.SavedWindowProc = platform::TWindowProc::Bind<&MessageLog::Proc>(this);
  }
  std::vector<TMessage> Of(uint32_t msg) const {
    std::vector<TMessage> out;
    for (const TMessage& m : seen)
      if (m.Msg == msg) out.push_back(m);
    return out;
  }
};

// A key as the toolkit reports it: scan code and symbol as the X server gives them
// (0 on the offscreen platform, which has none).
void SendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 scan,
             quint32 symbol, const QString& text = {}, bool autoRepeat = false) {
  QKeyEvent e(type, key, mods, scan, symbol, 0, text, autoRepeat);
  QApplication::sendEvent(w, &e);
}

// Virtual keys go by the key's place on the keyboard (X key codes are the kernel's
// plus 8), on the keypad by what Num Lock makes of it, as a US layout gives them.
TEST(MessageHook, KeysGiveTheVirtualKeyOfTheirPlace) {
  Host host;
  TProbe probe(&host.record);
  CommonSettings(probe);
  probe.Build();
  LiveDispatch live;
  Recorder down, up;
  probe.onKeyDown = MakeLink<&Recorder::Receive>(0, down);
  probe.onKeyUp = MakeLink<&Recorder::Receive>(0, up);
  QWidget* w = platform::qt::WidgetOf(probe.Control);
  const auto shift = Qt::ShiftModifier, keypad = Qt::KeypadModifier;
  const struct {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    quint32 scan, symbol;
    int32_t expected;
  } cases[] = {
      {"a", Qt::Key_A, {}, 38, 'a', 0x41},
      {"Shift+1", Qt::Key_Exclam, shift, 10, '!', 0x31},
      {"Shift+1 offscreen", Qt::Key_Exclam, shift, 0, 0, 0x31},
      {"Shift+/ offscreen", Qt::Key_Question, shift, 0, 0, 0xBF},
      {"keypad 5", Qt::Key_5, keypad, 84, 0xFFB5, 0x65},
      {"keypad 5 offscreen", Qt::Key_5, keypad, 0, 0, 0x65},
      {"keypad 5 without Num Lock", Qt::Key_Clear, keypad, 84, 0xFF9D, 0x0C},
      {"keypad 7 without Num Lock", Qt::Key_Home, keypad, 79, 0xFF95, 0x24},
      {"keypad *", Qt::Key_Asterisk, keypad, 63, 0xFFAA, 0x6A},
      {"Cyrillic de, on L", 0x0414, {}, 46, 0x6C4, 0x4C},
      {"Cyrillic ha, on [", 0x0425, {}, 34, 0x6C8, 0xDB},
      {"Greek alpha, on A", 0x0391, {}, 38, 0x7E1, 0x41},
      {"Escape", Qt::Key_Escape, {}, 9, 0xFF1B, 0x1B},
      {"F5", Qt::Key_F5, {}, 71, 0xFFC2, 0x74},
      {"right Control", Qt::Key_Control, {}, 105, 0xFFE4, 0x11},
      {"Page Down", Qt::Key_PageDown, {}, 117, 0xFF56, 0x22},
      {"Up offscreen", Qt::Key_Up, {}, 0, 0, 0x26},
  };
  for (const auto& c : cases) {
    down.calls.clear();
    up.calls.clear();
    SendKey(w, QEvent::KeyPress, c.key, c.mods, c.scan, c.symbol);
    SendKey(w, QEvent::KeyRelease, c.key, c.mods, c.scan, c.symbol);
    ASSERT_EQ(down.calls.size(), 1u) << c.what;
    ASSERT_EQ(up.calls.size(), 1u) << c.what;
    EXPECT_EQ(down.calls[0].number, c.expected) << c.what;
    EXPECT_EQ(up.calls[0].number, c.expected) << c.what;
  }
}

// Held down, a key repeats its key-down (and its character); the key-up comes once,
// when it is let go. The toolkit reports each repeat as a release and a press.
TEST(MessageHook, AHeldKeyRepeatsItsKeyDownOnly) {
  Host host;
  TProbe probe(&host.record);
  CommonSettings(probe);
  probe.Build();
  LiveDispatch live;
  Recorder down, up, chars;
  probe.onKeyDown = MakeLink<&Recorder::Receive>(0, down);
  probe.onKeyUp = MakeLink<&Recorder::Receive>(0, up);
  probe.onKeyChar = MakeLink<&Recorder::Receive>(0, chars);
  MessageLog log;
  log.InstallUnder(probe);
  QWidget* w = platform::qt::WidgetOf(probe.Control);
  SendKey(w, QEvent::KeyPress, Qt::Key_A, {}, 38, 'a', "a");
  for (int i = 0; i < 2; ++i) {
    SendKey(w, QEvent::KeyRelease, Qt::Key_A, {}, 38, 'a', "a", true);
    SendKey(w, QEvent::KeyPress, Qt::Key_A, {}, 38, 'a', "a", true);
  }
  SendKey(w, QEvent::KeyRelease, Qt::Key_A, {}, 38, 'a', "a");
  EXPECT_EQ(down.calls.size(), 3u);
  EXPECT_EQ(chars.calls.size(), 3u);
  ASSERT_EQ(up.calls.size(), 1u);
  EXPECT_EQ(up.calls[0].number, 0x41);
  // The repeats say that the key was down before.
  const std::vector<TMessage> downs = log.Of(platform::WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_EQ(downs[0].LParam & (1 << 30), 0);
  EXPECT_NE(downs[2].LParam & (1 << 30), 0);
}

// Texts are UTF-8: a typed character arrives as its code point and leaves as its bytes.
TEST(MessageHook, TheTypedCharacterIsItsUtf8Text) {
  Host host;
  TProbe probe(&host.record);
  CommonSettings(probe);
  probe.Build();
  LiveDispatch live;
  Recorder chars;
  probe.onKeyChar = MakeLink<&Recorder::Receive>(0, chars);
  QWidget* w = platform::qt::WidgetOf(probe.Control);
  const struct {
    int key;
    quint32 scan;
    QString text;
    const char* expected;
  } typed[] = {
      {Qt::Key_A, 38, "a", "a"},
      {0x0414, 46, QString::fromUtf8("д"), "д"},
      {Qt::Key_E, 26, QString::fromUtf8("€"), "€"},
      {0, 0, QString::fromUtf8("😀"), "😀"},  // one character, two UTF-16 units
      {Qt::Key_Return, 36, "\r", "\r"},
  };
  for (const auto& t : typed) {
    chars.calls.clear();
    SendKey(w, QEvent::KeyPress, t.key, {}, t.scan, 0, t.text);
    ASSERT_EQ(chars.calls.size(), 1u) << t.expected;
    EXPECT_EQ(chars.calls[0].text, t.expected);
  }
  chars.calls.clear();
  SendKey(w, QEvent::KeyPress, Qt::Key_Delete, {}, 119, 0xFFFF, "\x7f");
  EXPECT_TRUE(chars.calls.empty()) << "Delete types nothing";

  // Sent directly, wParam is the code point; what is no character stands as U+FFFD.
  for (const auto& [code, expected] :
       std::vector<std::pair<uintptr_t, std::string>>{{0x44F, "я"},
                                                      {0x7F, "\x7f"},
                                                      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                                                      {0xD800, "\uFFFD"},
                                                      {0x110000, "\uFFFD"}}) {
    chars.calls.clear();
    platform::SendMessage(probe.Control, platform::WM_CHAR, code, 0);
    ASSERT_EQ(chars.calls.size(), 1u);
    EXPECT_EQ(chars.calls[0].text, expected) << code;
  }
}

// Every move over the control is a message, with or without a button held.
TEST(MessageHook, MovesFireOnMouseMoveWithoutAButtonToo) {
  Host host;
  TProbe probe(&host.record);
  CommonSettings(probe);
  probe.Build();
  LiveDispatch live;
  Recorder moves;
  probe.onMouseMove = MakeLink<&Recorder::Receive>(0, moves);
  QWidget* w = platform::qt::WidgetOf(probe.Control);
  for (const Qt::MouseButtons held : {Qt::MouseButtons(), Qt::MouseButtons(Qt::LeftButton)}) {
    QMouseEvent e(QEvent::MouseMove, QPointF(7, 9), w->mapToGlobal(QPointF(7, 9)), Qt::NoButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  ASSERT_EQ(moves.calls.size(), 2u);
  EXPECT_EQ(moves.calls[0].number, 7);
  EXPECT_EQ(moves.calls[1].number, 7);
}

// A wheel turned toward the user with Control held is -120, not rounded toward zero; a
// horizontal turn is no vertical one: it reaches the control as WM_MOUSEHWHEEL.
TEST(MessageHook, WheelTurnsKeepTheirDeltaAndTheirDirection) {
  Host host;
  TProbe probe(&host.record);
  CommonSettings(probe);
  probe.Build();
  LiveDispatch live;
  Recorder wheel;
  probe.onMouseWheel = MakeLink<&Recorder::Receive>(0, wheel);
  MessageLog log;
  log.InstallUnder(probe);
  QWidget* w = platform::qt::WidgetOf(probe.Control);
  auto turn = [&](QPoint angle, Qt::KeyboardModifiers mods) {
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), angle, Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
  };
  turn({0, -120}, Qt::ControlModifier);
  turn({0, 240}, Qt::NoModifier);
  ASSERT_EQ(wheel.calls.size(), 2u);
  EXPECT_EQ(wheel.calls[0].number, -120);
  EXPECT_EQ(wheel.calls[1].number, 240);
  const std::vector<TMessage> vertical = log.Of(platform::WM_MOUSEWHEEL);
  ASSERT_EQ(vertical.size(), 2u);
  EXPECT_EQ(vertical[0].WParam & 0xFFFF, platform::MK_CONTROL);

  wheel.calls.clear();
  turn({120, 0}, Qt::NoModifier);  // the toolkit's left
  EXPECT_TRUE(wheel.calls.empty());
  const std::vector<TMessage> horizontal = log.Of(platform::WM_MOUSEHWHEEL);
  ASSERT_EQ(horizontal.size(), 1u);
  EXPECT_EQ(static_cast<int16_t>(horizontal[0].WParam >> 16), -120);
  EXPECT_EQ(log.Of(platform::WM_MOUSEWHEEL).size(), 2u);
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
  static int boxes = 0;
  const TMessageBoxFunction saved = DebugMessageBox;
  DebugMessageBox = [](const TText&, const TText&) { ++boxes; };
  Host host;
  auto probe = std::make_unique<TProbe>(&host.record);
  CommonSettings(*probe);
  probe->Build();
  platform::Control* control = probe->Control;
  platform::SendMessage(control, 0x8300, 0, 0);
  EXPECT_EQ(boxes, 1);  // heard while the element lives
  probe.reset();
  ASSERT_TRUE(platform::Control::IsAlive(control));
  // The control's own procedure is back, and the freed element hears nothing.
  EXPECT_TRUE(control->WindowProc() == control->DefaultProc());
  platform::SendMessage(control, 0x8300, 0, 0);
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(platform::qt::WidgetOf(control), &move);
  DebugMessageBox = saved;
  EXPECT_EQ(boxes, 1);
  EXPECT_FALSE(control->OnMouseMove);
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
