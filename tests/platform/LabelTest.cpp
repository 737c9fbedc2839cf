/*
 * Drives a label through the Qt widget behind it and checks its geometry, text, events and painted
 * pixels. Tests build a fresh Bench, set properties in a deliberate order, then read the result
 * back from the label or from the Bench's log. Input is synthetic and delivered synchronously, so
 * a check can follow directly on the event it depends on. Text sizes are measured with the
 * widget's own font, so the expected numbers fit whatever font the platform supplies. Qt needs a
 * QApplication before a Bench is constructed.
 */
#include "platform/Label.h"
#include "platform/qt/Backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Align;
using platform::Label;

// A parent 747 x 300 (the main window's client width) and a label on it.
struct Bench {
  std::unique_ptr<platform::WinControl> parent = std::make_unique<platform::WinControl>(nullptr);
  Label* label;
  std::vector<std::string> log;
  Bench() {
    parent->SetBounds(0, 0, 747, 300);
    label = new Label(parent.get());
  }
  void Click() { log.push_back("click"); }
  void Enter() { log.push_back("enter hook"); }
  void Leave() { log.push_back("leave hook"); }
  void Painted() { log.push_back("paint hook"); }
  // While false, Proc still logs a message but the control never gets to handle it.
  bool passOn = true;
  // Installed as the label's window procedure. It logs before passing the message on, so a
  // "message" entry precedes the "hook" entry that the same event causes. Messages other than
  // these three pass through unlogged.
  void Proc(platform::TMessage& m) {
    if (m.Msg == platform::CM_MOUSEENTER) log.push_back("enter message");
    if (m.Msg == platform::CM_MOUSELEAVE) log.push_back("leave message");
    if (m.Msg == platform::WM_PAINT) log.push_back("paint message");
    if (passOn) label->DefaultWindowProc(m);
  }
  // `at` is in the label's own coordinates and may lie outside it: sendEvent goes straight to the
  // widget without hit testing.
  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
    QWidget* w = platform::qt::WidgetOf(label);
    // Qt reports the buttons still down after the event, so a release no longer includes its own
    // button.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  void EnterAndLeave() {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(platform::qt::WidgetOf(label), &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(platform::qt::WidgetOf(label), &leave);
  }
};

TEST(Label, AutoSizeFollowsTheTextAsFarAsTheAlignmentLets) {
  const std::string text = "INFO:   Width-255  Height-350  Count-0 ";
  const struct {
    Align align;
    bool textWidth, textHeight;  // otherwise the side the alignment gives
  } cases[] = {
      {Align::None, true, true},  {Align::Bottom, false, true}, {Align::Top, false, true},
      {Align::Left, true, false}, {Align::Right, true, false},  {Align::Client, false, false},
  };
  for (const auto& c : cases) {
    Bench t;
    t.label->SetBounds(0, 514, 50, 15);
    t.label->SetAlign(c.align);
    // Read after the alignment and before the text, so it holds the side the parent dictates. For
    // Bottom that is the width 747, while the height of 15 is still to be replaced by the font's.
    const platform::Rect given = t.label->Bounds();
    t.label->SetText(text);
    const QFontMetrics fm(platform::qt::WidgetOf(t.label)->font());
    const int w = fm.horizontalAdvance(QString::fromStdString(text));
    EXPECT_EQ(t.label->Width(), c.textWidth ? w : given.width) << int(c.align);
    EXPECT_EQ(t.label->Height(), c.textHeight ? fm.height() : given.height) << int(c.align);
  }
}

TEST(Label, AtTheBottomTheLabelKeepsTheParentsWidth) {
  Bench t;
  t.label->SetAlign(Align::Bottom);
  t.label->SetText("INFO:");
  const int h = QFontMetrics(platform::qt::WidgetOf(t.label)->font()).height();
  // The bottom edge stays on the parent's: a font height of 17 would give a top of 283.
  EXPECT_EQ(t.label->Bounds(), (platform::Rect{0, 300 - h, 747, h}));
}

TEST(Label, WithoutAutoSizeTheBoundsStay) {
  Bench t;
  t.label->SetAutoSize(false);
  t.label->SetBounds(20, 435, 50, 15);
  t.label->SetText("Zoom from type Center-150%");
  EXPECT_EQ(t.label->Bounds(), (platform::Rect{20, 435, 50, 15}));
  t.label->SetAutoSize(true);  // sizes at once
  EXPECT_GT(t.label->Width(), 50);
}

// As the class library's label: its font (the colour too) sizes it, its background
// colour does not.
TEST(Label, AFontChangeSizesTheLabelAndABackgroundColourDoesNot) {
  Bench t;
  t.label->SetText("Label2");
  // Set after the text, to a size the text did not give, so that any later automatic sizing shows
  // as a change.
  t.label->SetBounds(20, 435, 50, 15);
  t.label->SetColor(0xC0DCC0);
  EXPECT_EQ(t.label->Bounds(), (platform::Rect{20, 435, 50, 15}));
  t.label->SetFontColor(0x0000FF);
  const QFontMetrics fm(platform::qt::WidgetOf(t.label)->font());
  EXPECT_EQ(t.label->Width(), fm.horizontalAdvance("Label2"));
  EXPECT_EQ(t.label->Height(), fm.height());
}

TEST(Label, RightAlignedTextKeepsItsRightEdge) {
  Bench t;
  t.label->SetAlignment(1);
  t.label->SetBounds(100, 10, 200, 15);
  t.label->SetText("abc");
  // The edge set above is 100 + 200 = 300. If the text were 24 wide, the left side would have to
  // move to 276.
  EXPECT_EQ(t.label->Left() + t.label->Width(), 300);
}

TEST(Label, TheTextFollowsTheNameWhileTheyAgree) {
  Bench t;
  t.label->SetName("Label1");
  EXPECT_EQ(t.label->Text(), "Label1");
  t.label->SetName("Label2");
  EXPECT_EQ(t.label->Text(), "Label2");
  t.label->SetText("Zoom");
  // The text is now "Zoom" and the name "Label2"; as they differ, renaming leaves the text alone.
  t.label->SetName("Label3");
  EXPECT_EQ(t.label->Name(), "Label3");
  EXPECT_EQ(t.label->Text(), "Zoom");
}

TEST(Label, ALeftClickInsideCallsOnClickOnce) {
  Bench t;
  t.label->SetBounds(0, 0, 80, 20);
  t.label->OnClick = Delegate<void()>::Bind<&Bench::Click>(&t);
  t.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {5, 5});
  t.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {5, 5});
  EXPECT_EQ(t.log.size(), 1u);
  t.Mouse(QEvent::MouseButtonPress, Qt::RightButton, {5, 5});
  t.Mouse(QEvent::MouseButtonRelease, Qt::RightButton, {5, 5});
  t.Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {5, 5});
  t.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {200, 5});  // let go outside
  // The release outside must have ended the earlier press, or this one would complete a click and
  // log a second entry.
  t.Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {5, 5});    // no press before it
  EXPECT_EQ(t.log.size(), 1u);
}

// The hooks run after the control has handled the message its procedure saw first.
TEST(Label, HooksComeAfterTheControlsOwnHandling) {
  Bench t;
  t.label->SetBounds(0, 0, 80, 20);
  t.label->SetWindowProc(platform::TWindowProc::Bind<&Bench::Proc>(&t));
  t.label->OnMouseEnterHook = Delegate<void()>::Bind<&Bench::Enter>(&t);
  t.label->OnMouseLeaveHook = Delegate<void()>::Bind<&Bench::Leave>(&t);
  t.label->OnAfterPaint = Delegate<void()>::Bind<&Bench::Painted>(&t);
  t.EnterAndLeave();
  // Rendering into a pixmap paints synchronously, even though the widget was never shown.
  platform::qt::WidgetOf(t.label)->grab();
  EXPECT_EQ(t.log, (std::vector<std::string>{"enter message", "enter hook", "leave message",
                                             "leave hook", "paint message", "paint hook"}));
  // A procedure that keeps a message from the control keeps it from the hooks too.
  t.log.clear();
  t.passOn = false;
  t.EnterAndLeave();
  EXPECT_EQ(t.log, (std::vector<std::string>{"enter message", "leave message"}));
}

TEST(Label, TheHandleWindowIsAnEmptyWindowBesideTheLabel) {
  Bench t;
  platform::Control* handleWindow = t.label->HandleWindow();
  EXPECT_EQ(handleWindow->Parent(), t.parent.get());
  EXPECT_EQ(handleWindow->Bounds(), (platform::Rect{0, 0, 0, 0}));
  EXPECT_NE(t.label->WindowHandle(), 0u);
  EXPECT_EQ(t.label->WindowHandle(), handleWindow->Handle());
}

// Painted in its colour, or, transparent, over the parent's.
TEST(Label, TheBackgroundIsTheLabelsColourUnlessTransparent) {
  const struct {
    bool transparent;
    QColor expected;
  } cases[] = {{false, QColor(0xC0, 0xDC, 0xC0)}, {true, QColor(0, 0, 255)}};
  for (const auto& c : cases) {
    Bench t;
    t.parent->SetColor(0xFF0000);  // blue, 0x00BBGGRR
    // Keeps the label at 100 x 20, so it covers x 10 to 109 and y 10 to 29 and the sampled pixel
    // (105, 25) falls inside.
    t.label->SetAutoSize(false);
    t.label->SetBounds(10, 10, 100, 20);
    t.label->SetColor(0xC0DCC0);
    t.label->SetTransparent(c.transparent);
    // Grabs the parent rather than the label, because only then is there a background behind a
    // transparent label.
    const QImage shot = platform::qt::WidgetOf(t.parent)->grab().toImage();
    EXPECT_EQ(shot.pixelColor(105, 25), c.expected) << c.transparent;
  }
}

}  // namespace
