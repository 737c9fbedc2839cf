// The Windows face the window scheme names, MS Sans Serif 8, drawn by a face with its
// metrics where fonts-wine is installed (tools/setup installs it): a control given the
// scheme's font uses it, at the Windows face's 13-pixel strike, narrower than the
// DejaVu Sans that stands in without it.
#include "platform/qt/WindowsFaces.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFont>
#include <QFontMetrics>
#include <QStringList>
#include <memory>

#include "platform/Control.h"
#include "platform/qt/Backend.h"

namespace {

constexpr char kWineFace[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";

int AddressWidth(const QFont& font) {
  return QFontMetrics(font).horizontalAdvance(
      "https://pngimg.com/file/uploads/bytovaja-tehnika.png");
}

TEST(WindowsFaces, TheSchemesFontIsDrawnByAFaceWithMsSansSerifsMetrics) {
  if (access(kWineFace, R_OK) != 0) GTEST_SKIP() << kWineFace << " missing (fonts-wine)";
  const auto before = std::make_unique<platform::WinControl>(nullptr);
  before->SetFontName("MS Sans Serif");
  before->SetFontSize(8);
  // Measured now: the same font asked again after the load is matched anew.
  const int standInWidth = AddressWidth(platform::qt::WidgetOf(before.get())->font());

  EXPECT_EQ(platform::LoadWindowsFaces(), QStringList{"MS Sans Serif"});
  const auto control = std::make_unique<platform::WinControl>(nullptr);
  control->SetFontName("MS Sans Serif");
  control->SetFontSize(8);
  EXPECT_EQ(control->FontFamily(), "MS Sans Serif");
  const QFont font = platform::qt::WidgetOf(control.get())->font();
  const QFontMetrics metrics(font);
  EXPECT_EQ(metrics.height(), 13);
  EXPECT_LT(AddressWidth(font), standInWidth);
}

}  // namespace
