/*
 * Drives a label element through real Qt events and reads the results back from the platform label
 * and its widget. A test fills the settings, calls Build, which creates the control behind
 * e.Label, and then calls doText or sends mouse events to the widget. Event links are attached
 * after Build, and what they receive is kept in recorders that the test inspects at the end.
 * Events go out through sendEvent, so their effects can be checked on the very next line.
 */
#include "elements/zvLabelVCL.h"
#include "platform/qt/Backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "ElementHarness.h"

namespace {

// The zoom line as the main window has it.
void ZoomLineSettings(TZVLabelVCL& e) {
  // Comes first, so that the values below win over any common ones for the same settings.
  CommonSettings(e);
  e.Left = 20;
  e.Top = 435;
  e.Width = 50;
  e.Height = 15;
  e.AnchorLeft = e.AnchorBottom = true;
  e.Color = 0xFF00000F;
  // Exactly this word makes the label show its control's name, so text such as "Label3" stands
  // there until doText replaces it.
  e.Caption = "Label";
  e.AutoSize = 1;
}

// Delivers the entry straight to the control's widget, so no real pointer has to be moved and the
// handlers have run by the time this returns.
void Enter(platform::Control* c) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(platform::qt::WidgetOf(c), &e);
}

void Leave(platform::Control* c) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(platform::qt::WidgetOf(c), &e);
}

void Mouse(platform::Control* c, QEvent::Type type, QPoint at) {
  QWidget* w = platform::qt::WidgetOf(c);
  // Qt reports the buttons held after the event: the left one is down after a press, and none is
  // after its release.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, held,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST(LabelElement, CaptionLabelLeavesTheControlsName) {
  const struct {
    const char* caption;
    bool showsName;
  } cases[] = {{"Label", true}, {"label", false}, {"INFO:", false}, {"", false}};
  for (const auto& c : cases) {
    Host host;
    TZVLabelVCL e(&host.record);
    ZoomLineSettings(e);
    e.Caption = c.caption;
    e.Build();
    const std::string& name = e.Label->Name();
    // A search that may only match at position 0, which makes it a test for the prefix.
    EXPECT_EQ(name.rfind("Label", 0), 0u) << name;
    EXPECT_GT(name.size(), 5u) << "numbered";
    // The match is exact and minds case: "Label" gives way to the name, while "label" and the
    // empty caption are shown as they are.
    EXPECT_EQ(e.Label->Text(), c.showsName ? name : std::string(c.caption)) << c.caption;
  }
}

TEST(LabelElement, LabelsAreNumberedInBuildOrderWhateverTheirNameSetting) {
  Host host;
  TZVLabelVCL first(&host.record), second(&host.record);
  ZoomLineSettings(first);
  ZoomLineSettings(second);
  second.Name = "ZoomLabel";  // not consulted
  first.Build();
  second.Build();
  // Skips the five letters of "Label" to read the number. Taking it from the first label keeps the
  // test independent of how many labels were built before: if this one is Label4, the next must be
  // Label5.
  const int n = std::stoi(first.Label->Name().substr(5));
  EXPECT_EQ(second.Label->Name(), "Label" + std::to_string(n + 1));
  EXPECT_EQ(second.Label->Text(), second.Label->Name());
}

TEST(LabelElement, DoTextShowsTheIncomingOrPulledValue) {
  Host host;
  TZVLabelVCL e(&host.record);
  ZoomLineSettings(e);
  e.Build();
  LiveDispatch live;

  TData number;
  DataSetInt(number, 100);
  e.doText(number, 0);
  EXPECT_EQ(e.Label->Text(), "100");
  // An event without a value clears the text; the 100 from before must not remain.
  TData empty;
  e.doText(empty, 7);
  EXPECT_EQ(e.Label->Text(), "");

  Source source;
  // With Text linked, the value pulled through it wins over the one that came with the event.
  e.Text = MakeLink<&Source::Get>(0, source);
  DataSetStr(source.answer, "pulled");
  TData incoming;
  DataSetStr(incoming, "incoming");
  e.doText(incoming, 0);
  EXPECT_EQ(e.Label->Text(), "pulled");
  // An answer of this kind makes doText fall back to the incoming value.
  source.answer.Kind = KindFallback;
  DataSetStr(incoming, "incoming");
  e.doText(incoming, 0);
  EXPECT_EQ(e.Label->Text(), "incoming");
}

// The info line: along the bottom of the window, only its height follows the text.
TEST(LabelElement, TheInfoLineKeepsTheWindowsWidth) {
  Host host;
  host.window->SetBounds(0, 0, 747, 529);
  TZVLabelVCL e(&host.record);
  CommonSettings(e);
  e.Left = 0;
  e.Top = 514;
  e.Width = 747;
  e.Height = 15;
  e.Align = 4;
  e.AnchorLeft = e.AnchorTop = true;
  e.Color = 0x00C0DCC0;
  e.Caption = "INFO:";
  e.AutoSize = 1;
  e.Build();
  LiveDispatch live;
  TData info;
  DataSetStr(info, "INFO:   Width-255  Height-350  Count-0 ");
  e.doText(info, 0);
  // The height depends on the font in use, so it is measured, not written down. With 17 pixels the
  // label would stand at 529 - 17 = 512, still ending at the window's lower edge.
  const int h = QFontMetrics(platform::qt::WidgetOf(e.Label)->font()).height();
  EXPECT_EQ(e.Label->Bounds(), (platform::Rect{0, 529 - h, 747, h}));
  EXPECT_EQ(e.Label->Color(), 0x00C0DCC0u);
  EXPECT_FALSE(e.Label->ParentColor());
  EXPECT_FALSE(e.Label->TabStop());
  EXPECT_EQ(e.Handle, e.Label->WindowHandle());
  EXPECT_EQ(e.Control, e.Label);
  EXPECT_EQ(e.Placement->Tag, e.Label);
}

// The label's own ParentColor decides; the common setting of that name does not.
TEST(LabelElement, ParentColorIsTheLabelsOwnSetting) {
  const struct {
    uint8_t own;
    bool common;
    uint32_t expected;
  } cases[] = {{0, true, 0x00C0DCC0}, {1, false, 0x00123456}};
  for (const auto& c : cases) {
    Host host;
    host.window->SetColor(0x00123456);
    TZVLabelVCL e(&host.record);
    ZoomLineSettings(e);
    e.Color = 0x00C0DCC0;
    e.ParentColor = c.own;
    // The label's member hides the base's of the same name; the cast is the way to reach the
    // common one.
    static_cast<TWinVCL&>(e).ParentColor = c.common;
    e.Build();
    EXPECT_EQ(e.Label->Color(), c.expected) << int(c.own);
    EXPECT_EQ(e.Label->ParentColor(), c.own != 0);
  }
}

// Hears each entry and exit with the label's font colour at that moment.
struct FontWatch {
  const platform::Label* label;
  std::vector<uint32_t> colours;
  // Reads the colour during the call, so the order of the entries tells whether the tint was
  // already on or off.
  void Receive(TData&, uint16_t) { colours.push_back(label->FontColor()); }
};

TEST(LabelElement, AHoverColourTintsAndUnderlinesWhileTheMouseIsOver) {
  const struct {
    uint8_t fontStyle;
  } cases[] = {{0}, {4}, {1 | 4}};  // plain, underlined, bold underlined
  for (const auto& c : cases) {
    Host host;
    TZVLabelVCL e(&host.record);
    ZoomLineSettings(e);
    e.Font = MakeFontRec("MS Sans Serif", 8, c.fontStyle, 0x00123456, 1);
    e.HoverColor = 0x0000FF;
    e.Build();
    LiveDispatch live;
    FontWatch enter{e.Label, {}}, leave{e.Label, {}};
    e.onMouseEnter = MakeLink<&FontWatch::Receive>(0, enter);
    e.onMouseLeave = MakeLink<&FontWatch::Receive>(0, leave);

    Enter(e.Label);
    EXPECT_EQ(e.Label->FontColor(), 0x0000FFu);
    EXPECT_TRUE(platform::qt::WidgetOf(e.Label)->font().underline());
    // Hovering adds the underline bit and keeps the others: 0 becomes 4, 4 stays 4, and 5 stays 5.
    EXPECT_EQ(e.Label->FontStyle(), c.fontStyle | 4);
    // The base's event comes before the control handled the entry, the hook's after.
    EXPECT_EQ(enter.colours, (std::vector<uint32_t>{0x00123456, 0x0000FF}));

    // On exit the font is the Font setting's again, colour and style: an underlined
    // font stays underlined, however often the mouse comes and goes.
    for (int round = 0; round < 2; ++round) {
      // Round 0 ends the hover begun above; round 1 needs an entry of its own first.
      if (round > 0) Enter(e.Label);
      Leave(e.Label);
      EXPECT_EQ(e.Label->FontColor(), 0x00123456u);
      EXPECT_EQ(platform::qt::WidgetOf(e.Label)->font().underline(), (c.fontStyle & 4) != 0);
      EXPECT_EQ(e.Label->FontStyle(), c.fontStyle) << "round " << round;
    }
    // Two exits with two calls each: the first of a pair still sees the tint, the second the
    // restored colour.
    EXPECT_EQ(leave.colours, (std::vector<uint32_t>{0x0000FF, 0x00123456, 0x0000FF, 0x00123456}));
  }
}

TEST(LabelElement, WithoutHoverColourEntryAndExitStillFireTwice) {
  Host host;
  TZVLabelVCL e(&host.record);
  ZoomLineSettings(e);
  e.Font = MakeFontRec("MS Sans Serif", 8, 0, 0x00123456, 1);
  e.Build();
  LiveDispatch live;
  Recorder enter, leave;
  e.onMouseEnter = MakeLink<&Recorder::Receive>(0, enter);
  e.onMouseLeave = MakeLink<&Recorder::Receive>(0, leave);
  Enter(e.Label);
  // The pair of calls does not depend on the tint, so a receiver must expect both for a single
  // entry.
  EXPECT_EQ(enter.calls.size(), 2u);
  EXPECT_EQ(e.Label->FontColor(), 0x00123456u);
  EXPECT_FALSE(platform::qt::WidgetOf(e.Label)->font().underline());
  Leave(e.Label);
  EXPECT_EQ(leave.calls.size(), 2u);
  EXPECT_EQ(enter.calls.size(), 2u);
}

TEST(LabelElement, OneClickFiresOnClickOnceWithAnEmptyValue) {
  Host host;
  TZVLabelVCL e(&host.record);
  ZoomLineSettings(e);
  e.Build();
  LiveDispatch live;
  Recorder click;
  e.onClick = MakeLink<&Recorder::Receive>(0, click);
  Mouse(e.Label, QEvent::MouseButtonPress, {2, 2});
  Mouse(e.Label, QEvent::MouseButtonRelease, {2, 2});
  // Counted after press and release together, so a click reported on each of them would show up as
  // 2. The assertion also guards the index below.
  ASSERT_EQ(click.calls.size(), 1u);
  EXPECT_EQ(click.calls[0].kind, KindNone);
}

}  // namespace
