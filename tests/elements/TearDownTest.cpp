// The end of a run whose close did not end the process (SkipClose read non-zero):
// the loop ends, the element goes, the application shuts down, and the form the
// element made may still close after it.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "../unit/Receivers.h"
#include "elements/zvSimpleForm.h"
#include "elements/zvTrackBarVCL.h"
#include "platform/Application.h"
#include "platform/qt/Backend.h"

namespace {

TEST(TearDownDeathTest, ASkippedCloseEndsTheLoopAndTheElementsGoInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Source skip;
        DataSetInt(skip.answer, 1);
        Recorder closed;
        platform::Form* form = nullptr;
        {
          auto element = std::make_unique<TZVSimpleForm>(nullptr);
          element->Visible = true;
          element->Width = 763;
          element->Height = 568;
          element->Caption = "ImageVCL";
          element->BorderStyle = 2;
          element->Build();
          auto bar = std::make_unique<TZVTrackBarVCL>(element->Placement.get());
          bar->Visible = true;
          bar->Width = 150;
          bar->Height = 30;
          bar->Max = 300;
          bar->Build();
          element->SkipClose = MakeLink<&Source::Get>(0, skip);
          element->onClose = MakeLink<&Recorder::Receive>(0, closed);
          form = element->Form;
          // The close button, once the loop runs.
          QTimer::singleShot(0, [form] { platform::qt::WidgetOf(form)->close(); });
          element->Start();  // returns: the close was skipped and ended the loop
          if (!closed.calls.empty()) std::_Exit(4);
          bar.reset();  // the scheme's order: the last made goes first
          element.reset();
        }
        StopDispatch();
        // The form outlives its element: a close now must not reach the element.
        if (!platform::Control::IsAlive(form)) std::_Exit(5);
        form->Close();
        platform::Application::Instance().Shutdown();
        std::_Exit(platform::Control::IsAlive(form) ? 6 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
