// Elements and their controls going in either order: the controls belong to their
// parents' windows, the elements to the scheme.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../unit/Receivers.h"
#include "ElementHarness.h"
#include "elements/zvColorListBoxVCL.h"
#include "elements/zvImageVCL.h"
#include "elements/zvLabelVCL.h"
#include "elements/zvListBoxVCL.h"
#include "elements/zvSimpleForm.h"
#include "elements/zvTrackBarVCL.h"
#include "platform/Application.h"
#include "platform/qt/Backend.h"

namespace {

// The parent window goes first, and every control on it: the elements that set the
// controls' callbacks then go without reaching into them. So does the form element
// after its window.
TEST(TearDown, ControlsThatGoFirstLeaveTheirElementsNothingToUndo) {
  auto host = std::make_unique<Host>();
  platform::qt::WidgetOf(host->window)->show();
  std::vector<std::unique_ptr<TWinVCL>> elements;
  elements.push_back(std::make_unique<TZVImageVCL>(&host->record));
  elements.push_back(std::make_unique<TZVListBoxVCL>(&host->record));
  elements.push_back(std::make_unique<TZVColorListBoxVCL>(&host->record));
  elements.push_back(std::make_unique<TZVTrackBarVCL>(&host->record));
  elements.push_back(std::make_unique<TZVLabelVCL>(&host->record));
  auto form = std::make_unique<TZVSimpleForm>(nullptr);
  std::vector<platform::Control*> controls;
  for (auto& e : elements) {
    CommonSettings(*e);
    e->Build();
    controls.push_back(e->Control);
  }
  CommonSettings(*form);
  form->Build();
  controls.push_back(form->Form);
  host.reset();
  delete platform::qt::WidgetOf(form->Form);  // as the application's shutdown does
  for (platform::Control* c : controls) EXPECT_FALSE(platform::Control::IsAlive(c));
  elements.clear();  // would unhook their callbacks from the freed controls
  form.reset();
}

// The end of a run whose close did not end the process (SkipClose read non-zero):
// the loop ends, the element goes, the application shuts down, and the form the
// element made may still close after it.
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
