#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "platform/Form.h"
#include "platform/qt/Backend.h"

namespace {

using platform::Align;
using platform::Form;

// The outer size includes a fixed frame and the border width around the client area.
TEST(Form, OuterSizeModelGivesTheClientArea) {
  Form form;
  form.SetBorderWidth(5);
  form.SetBounds(0, 0, 763, 568);
  EXPECT_EQ(form.ClientSize(), (platform::Size{747, 529}));
  EXPECT_EQ(platform::qt::WidgetOf(form)->size(),
            QSize(757, 539));  // what the window manager frames
  EXPECT_EQ(platform::qt::ClientOf(form)->geometry(), QRect(5, 5, 747, 529));
  form.SetBorderStyle(platform::BorderStyle::None);
  EXPECT_EQ(form.ClientSize(), (platform::Size{753, 558}));
}

TEST(Form, ChildrenAreArrangedInTheClientArea) {
  Form form;
  form.SetBorderWidth(5);
  form.SetBounds(0, 0, 763, 568);
  auto* top = new platform::WinControl(&form);
  top->SetBounds(0, 0, 747, 390);
  top->SetAlign(Align::Top);
  top->SetAnchors(platform::AnchorLeft | platform::AnchorTop | platform::AnchorBottom);
  auto* bottom = new platform::WinControl(&form);
  bottom->SetBounds(0, 514, 747, 15);
  bottom->SetAlign(Align::Bottom);
  auto* anchored = new platform::WinControl(&form);
  anchored->SetBounds(385, 400, 345, 85);
  anchored->SetAnchors(platform::AnchorLeft | platform::AnchorRight | platform::AnchorBottom);
  EXPECT_EQ(top->Bounds(), (platform::Rect{0, 0, 747, 390}));
  EXPECT_EQ(bottom->Bounds(), (platform::Rect{0, 514, 747, 15}));

  // The window manager makes the shown window 100 wider and 50 higher.
  platform::qt::WidgetOf(form)->show();
  platform::qt::WidgetOf(form)->resize(857, 589);
  EXPECT_EQ(form.Width(), 863);
  EXPECT_EQ(form.ClientSize(), (platform::Size{847, 579}));
  EXPECT_EQ(top->Bounds(), (platform::Rect{0, 0, 847, 440}));
  EXPECT_EQ(bottom->Bounds(), (platform::Rect{0, 564, 847, 15}));
  EXPECT_EQ(anchored->Bounds(), (platform::Rect{385, 450, 445, 85}));
  EXPECT_EQ(platform::qt::WidgetOf(anchored)->geometry(), QRect(385, 450, 445, 85));
}

TEST(Form, CaptionAndCloseNotification) {
  Form form;
  form.SetCaption("ImageVCL");
  EXPECT_EQ(form.Caption(), "ImageVCL");
  struct Counter {
    int closes = 0;
    void Closed() { ++closes; }
  } counter;
  form.OnClose = Delegate<void()>::Bind<&Counter::Closed>(&counter);
  form.Close();
  EXPECT_EQ(counter.closes, 1);
  platform::qt::WidgetOf(form)->close();  // as a window manager's close request
  EXPECT_EQ(counter.closes, 2);
  // The main form's close asked the application's loop to end, which holds every loop
  // until that loop runs: run it, so the tests after this one wait as the program does.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

}  // namespace
