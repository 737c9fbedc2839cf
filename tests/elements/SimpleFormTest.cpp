#include <gtest/gtest.h>

#include <QWidget>

#include "../unit/Receivers.h"
#include "elements/zvSimpleForm.h"
#include "platform/Application.h"
#include "platform/qt/Backend.h"

namespace {

void Settings(TZVSimpleForm& f) {
  f.Visible = true;
  f.Enabled = true;
  f.Width = 763;
  f.Height = 568;
  f.FormColor = 0xFF00000F;
  f.BorderWidth = 5;
  f.Caption = "ImageVCL";
  f.BorderStyle = 2;
  f.Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
}

TEST(SimpleForm, BuildNamesCentresAndDeliversNothing) {
  TZVSimpleForm form(nullptr);
  Settings(form);
  Recorder created;
  form.onCreate = MakeLink<&Recorder::Receive>(0, created);
  form.Build();
  EXPECT_EQ(form.Form->Name(), "Form0");
  EXPECT_EQ(form.Form->Caption(), "ImageVCL");
  EXPECT_EQ(form.Form->ClientSize(), (platform::Size{747, 529}));
  EXPECT_FALSE(platform::qt::WidgetOf(form.Form)->isVisible());  // hidden until the loop runs
  const platform::Size screen = platform::Application::Instance().ScreenSize();
  EXPECT_EQ(form.Form->Left(), (screen.width - 763) / 2);
  EXPECT_EQ(form.Form->Top(), (screen.height - 568) / 2);
  EXPECT_EQ(platform::Application::Instance().MainForm(), form.Form);
  EXPECT_EQ(form.Placement->Tag, form.Form);
  EXPECT_TRUE(created.calls.empty());
}

// The close counter is process-wide: a test that closes a form starts it at 0 and
// puts it back, or the next close in the same process would end the process.
struct CloseCounterKept {
  const int saved = TZVSimpleForm::CloseCounter;
  CloseCounterKept() { TZVSimpleForm::CloseCounter = 0; }
  ~CloseCounterKept() { TZVSimpleForm::CloseCounter = saved; }
};

// SkipClose answering non-zero makes the close handler return before onClose.
TEST(SimpleForm, SkipCloseKeepsTheNetworkLive) {
  CloseCounterKept kept;
  TZVSimpleForm form(nullptr);
  Settings(form);
  form.Build();
  Source skip;
  DataSetInt(skip.answer, 1);
  form.SkipClose = MakeLink<&Source::Get>(0, skip);
  Recorder closed;
  form.onClose = MakeLink<&Recorder::Receive>(0, closed);
  StartDispatch();
  form.Form->Close();
  EXPECT_EQ(TZVSimpleForm::CloseCounter, 1);
  EXPECT_TRUE(closed.calls.empty());
  EXPECT_EQ(EventDispatcher == nullptr, false);
  Recorder still;
  FireEventInt(MakeLink<&Recorder::Receive>(0, still), 3);
  EXPECT_EQ(still.calls.size(), 1u);  // dispatch still live
  StopDispatch();
}

// An ordinary close fires onClose once and ends the process with 0 from the nested close.
TEST(SimpleFormDeathTest, OrdinaryCloseEndsTheProcessWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TZVSimpleForm form(nullptr);
        Settings(form);
        form.Build();
        struct Once {
          int n = 0;
          void Receive(TData&, uint16_t) {
            if (++n != 1) std::_Exit(3);
          }
        } once;
        form.onClose = MakeLink<&Once::Receive>(0, once);
        StartDispatch();
        form.Form->Close();
        std::_Exit(4);  // not reached: the nested close ends the process
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
