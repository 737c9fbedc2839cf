#include "platform/ColorListBox.h"
#include "platform/qt/Backend.h"

#include "../common/UserInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <memory>
#include <vector>

#include "platform/SystemColors.h"

namespace {

using platform::ColorListBox;
using platform::WinControl;

struct Clicks {
  ColorListBox* list = nullptr;
  std::vector<uint32_t> values;
  void Hit() { values.push_back(list->ColorValue(list->ItemIndex())); }
};

class ColorListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<WinControl>(nullptr);
    window_->SetBounds(0, 0, 300, 300);
    list_ = new ColorListBox(window_.get());
    list_->SetBounds(10, 10, 80, 85);
    list_->SetColor(0xFF000005);
    clicks_.list = list_;
    list_->OnClick = Delegate<void()>::Bind<&Clicks::Hit>(&clicks_);
    platform::qt::WidgetOf(window_)->show();
  }

  QListWidget* View() const { return qobject_cast<QListWidget*>(platform::qt::WidgetOf(list_)); }

  void Click(int row) { ClickRow(list_, row); }

  void Key(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(View(), &press);
  }

  std::unique_ptr<WinControl> window_;
  ColorListBox* list_ = nullptr;
  Clicks clicks_;
};

constexpr uint32_t Sys(uint32_t i) {
  return 0xFF000000u + i;
}

TEST_F(ColorListBoxTest, HoldsTheFiftyColoursInOrderWithBlackSelected) {
  const struct {
    const char* name;
    uint32_t value;
  } expected[] = {
      {"clBlack", 0x000000},
      {"clMaroon", 0x000080},
      {"clGreen", 0x008000},
      {"clOlive", 0x008080},
      {"clNavy", 0x800000},
      {"clPurple", 0x800080},
      {"clTeal", 0x808000},
      {"clGray", 0x808080},
      {"clSilver", 0xC0C0C0},
      {"clRed", 0x0000FF},
      {"clLime", 0x00FF00},
      {"clYellow", 0x00FFFF},
      {"clBlue", 0xFF0000},
      {"clFuchsia", 0xFF00FF},
      {"clAqua", 0xFFFF00},
      {"clWhite", 0xFFFFFF},
      {"clMoneyGreen", 0xC0DCC0},
      {"clSkyBlue", 0xF0CAA6},
      {"clCream", 0xF0FBFF},
      {"clMedGray", 0xA4A0A0},
      {"clActiveBorder", Sys(10)},
      {"clActiveCaption", Sys(2)},
      {"clAppWorkSpace", Sys(12)},
      {"clBackground", Sys(1)},
      {"clBtnFace", Sys(15)},
      {"clBtnHighlight", Sys(20)},
      {"clBtnShadow", Sys(16)},
      {"clBtnText", Sys(18)},
      {"clCaptionText", Sys(9)},
      {"clGradientActiveCaption", Sys(27)},
      {"clGradientInactiveCaption", Sys(28)},
      {"clGrayText", Sys(17)},
      {"clHighlight", Sys(13)},
      {"clHighlightText", Sys(14)},
      {"clHotLight", Sys(26)},
      {"clInactiveBorder", Sys(11)},
      {"clInactiveCaption", Sys(3)},
      {"clInactiveCaptionText", Sys(19)},
      {"clInfoBk", Sys(24)},
      {"clInfoText", Sys(23)},
      {"clMenu", Sys(4)},
      {"clMenuBar", Sys(30)},
      {"clMenuHighlight", Sys(29)},
      {"clMenuText", Sys(7)},
      {"clScrollBar", Sys(0)},
      {"cl3DDkShadow", Sys(21)},
      {"cl3DLight", Sys(22)},
      {"clWindow", Sys(5)},
      {"clWindowFrame", Sys(6)},
      {"clWindowText", Sys(8)},
  };
  ASSERT_EQ(list_->Count(), 50);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(list_->ColorName(i), expected[i].name) << i;
    EXPECT_EQ(list_->ColorValue(i), expected[i].value) << expected[i].name;
    EXPECT_EQ(View()->item(i)->text().toStdString(), expected[i].name);
  }
  EXPECT_EQ(list_->ItemIndex(), 0);
  EXPECT_EQ(list_->ColorValue(50), 0u);
  EXPECT_EQ(list_->ColorName(-1), "");
}

// A click tells its colour every time, also on the row already picked; a key only
// when it moves the pick.
TEST_F(ColorListBoxTest, EachClickAndEachKeyStepThatMovesTellsOnce) {
  Click(9);
  Click(9);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Up);
  Click(0);
  list_->SetItemIndex(24);  // the program's own choice is not told
  EXPECT_EQ(list_->ItemIndex(), 24);
  Key(Qt::Key_End);
  Key(Qt::Key_Down);  // already at the end
  EXPECT_EQ(clicks_.values, (std::vector<uint32_t>{0x0000FF, 0x0000FF, 0x00FF00, 0x00FFFF, 0x00FF00,
                                                   0x000000, Sys(8)}));
}

// Where a colour's exact pixel shows inside its row, or -1, -1.
QPoint FindInRow(const QImage& img, const QRect& row, QRgb colour) {
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x <= row.right(); ++x)
      if ((img.pixel(x, y) & RGB_MASK) == (colour & RGB_MASK)) return {x, y};
  return {-1, -1};
}

TEST_F(ColorListBoxTest, SwatchesShowTheColourAndResolveSystemColours) {
  list_->SetBounds(10, 10, 150, 280);  // tall enough for clRed ... clBtnFace
  QListWidget* v = View();
  v->scrollToItem(v->item(9), QAbstractItemView::PositionAtTop);
  const QImage img = v->viewport()->grab().toImage();
  const uint32_t face = platform::SystemColorRGB(15);
  const struct {
    int row;
    uint32_t bgr;
  } rows[] = {{9, 0x0000FF}, {16, 0xC0DCC0}, {24, face}};
  for (const auto& r : rows) {
    const QRect rect = v->visualItemRect(v->item(r.row));
    ASSERT_TRUE(img.rect().contains(rect)) << r.row;
    const QRgb want = qRgb(r.bgr & 0xFF, (r.bgr >> 8) & 0xFF, (r.bgr >> 16) & 0xFF);
    const QPoint at = FindInRow(img, rect, want);
    EXPECT_GE(at.x(), 0) << r.row;
    // The swatch comes before the text, at the row's left end.
    EXPECT_LT(at.x(), rect.left() + 10) << r.row;
  }
}

}  // namespace
