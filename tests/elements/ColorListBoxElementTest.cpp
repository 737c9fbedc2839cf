#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <string>

#include "../common/UserInput.h"
#include "ElementHarness.h"
#include "elements/zvColorListBoxVCL.h"
#include "platform/qt/Backend.h"

namespace {

// Rows of the colour list.
constexpr int kBlack = 0, kRed = 9, kWhite = 15, kBtnFace = 24;

// Every colour list of these tests is built through here: the k-th is ColorListBox<k>.
int colorListsBuilt = 0;
void Build(TZVColorListBoxVCL& e) {
  e.Build();
  ++colorListsBuilt;
}

struct Fixture {
  Host host;
  TZVColorListBoxVCL list{&host.record};
  LiveDispatch live;
  Recorder r;
  Fixture() {
    platform::qt::WidgetOf(host.window)->show();
    CommonSettings(list);
    list.Width = 80;
    list.Height = 85;
    list.Color = 0xFF000005;
    list.onClick = MakeLink<&Recorder::Receive>(5, r);
    Build(list);
  }
};

TEST(ColorListBoxElement, PicksSendTheColourAsASignedInteger) {
  Fixture f;
  EXPECT_TRUE(f.r.calls.empty());  // clBlack is selected by the build, silently
  EXPECT_EQ(f.list.List->ItemIndex(), kBlack);
  const struct {
    int row;
    int32_t expected;
  } picks[] = {
      {kBlack, 0},  // picked by the build, and still sent when the user clicks it
      {kRed, 255},           {kWhite, 16777215},
      {kBtnFace, -16777201},  // 0xFF00000F: system colours arrive negative
      {kBlack, 0},            // black again after another colour
  };
  for (size_t i = 0; i < std::size(picks); ++i) {
    ClickRow(f.list.List, picks[i].row);
    ASSERT_EQ(f.r.calls.size(), i + 1) << i;
    EXPECT_EQ(f.r.calls[i].kind, KindInt);
    EXPECT_EQ(f.r.calls[i].number, picks[i].expected) << i;
    EXPECT_EQ(f.r.calls[i].index, 5);
  }
}

TEST(ColorListBoxElement, ArrowKeysSendOneColourPerStep) {
  Fixture f;
  QWidget* w = platform::qt::WidgetOf(f.list.List);
  for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  ASSERT_EQ(f.r.calls.size(), 4u);  // the last Up is already at clBlack
  EXPECT_EQ(f.r.calls[0].number, 0x000080);
  EXPECT_EQ(f.r.calls[1].number, 0x008000);
  EXPECT_EQ(f.r.calls[2].number, 0x000080);
  EXPECT_EQ(f.r.calls[3].number, 0);
}

TEST(ColorListBoxElement, BuildNamesInOrderAndPlacesTheList) {
  Fixture f;
  EXPECT_EQ(f.list.List->Name(), "ColorListBox" + std::to_string(colorListsBuilt));
  TZVColorListBoxVCL second(&f.host.record);
  CommonSettings(second);
  second.Name = "Ignored";  // not consulted
  Build(second);
  EXPECT_EQ(second.List->Name(), "ColorListBox" + std::to_string(colorListsBuilt));
  EXPECT_EQ(f.list.Control, f.list.List);
  EXPECT_EQ(f.list.Placement->Tag, f.list.List);
  EXPECT_EQ(f.list.List->Parent(), f.host.window.get());
  EXPECT_EQ(f.list.List->Count(), 50);
  EXPECT_EQ(f.list.List->Color(), 0xFF000005u);
}

}  // namespace
