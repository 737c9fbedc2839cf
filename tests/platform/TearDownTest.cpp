// The end of a run that returned from the loop: the application deletes its windows,
// and the controls on them go with them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <cstdlib>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/qt/Backend.h"

namespace platform {
namespace {

TEST(TearDown, AFormGoesWithItsWindow) {
  auto* form = new Form;  // owned by its window, as every form is
  QPointer<QWidget> window = qt::WidgetOf(form);
  delete window.data();  // the window goes first, as in the application's shutdown
  EXPECT_FALSE(Control::IsAlive(form));
  EXPECT_EQ(Application::Instance().MainForm(), nullptr);
}

// Windows owned by another window (a tool tip) go with their owner, and each window
// is deleted once. Death-test style: the shutdown deletes every window of the process.
TEST(TearDownDeathTest, ShutdownDeletesEveryWindowOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* form = new Form;
        for (int i = 0; i < 30; ++i) new QLabel(qt::WidgetOf(form), Qt::ToolTip);
        new QWidget;  // a window nobody owns
        Application::Instance().Shutdown();
        std::_Exit(QApplication::topLevelWidgets().isEmpty() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
