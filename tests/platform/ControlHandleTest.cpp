#include <gtest/gtest.h>

#include <QWidget>

#include "platform/Form.h"
#include "platform/qt/Backend.h"

namespace {

using platform::qt::ClientOf;
using platform::qt::WidgetOf;

// Only the form is a window of the screen. Asking the toolkit for a child's window id
// would make the child a native window: children have identifiers of their own.
TEST(ControlHandle, OnlyTheFormIsANativeWindow) {
  platform::Form form;
  auto* panel = new platform::WinControl(&form);
  auto* inner = new platform::WinControl(panel);
  WidgetOf(form)->show();
  const uintptr_t formHandle = form.Handle();
  const uintptr_t a = panel->Handle(), b = inner->Handle();
  EXPECT_EQ(formHandle, static_cast<uintptr_t>(WidgetOf(form)->winId()));
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  for (QWidget* w : {WidgetOf(panel), WidgetOf(inner), ClientOf(form)}) {
    EXPECT_FALSE(w->testAttribute(Qt::WA_NativeWindow)) << w->metaObject()->className();
    EXPECT_EQ(w->internalWinId(), 0u);
  }
  // A child keeps its identifier for its life, wherever it moves.
  inner->SetParent(&form);
  EXPECT_EQ(inner->Handle(), b);
  EXPECT_EQ(panel->Handle(), a);
  EXPECT_EQ(form.Handle(), formHandle);
}

}  // namespace
