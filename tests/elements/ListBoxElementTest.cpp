#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <string>

#include "../common/UserInput.h"
#include "ElementHarness.h"
#include "elements/zvListBoxVCL.h"
#include "platform/qt/Backend.h"

namespace {

const char* const kModes = "Center\r\nStretch\r\nScaleMin\r\nMosaic\r\nNone\r\nScaleMax\r\n";
// The address list's shape: eight lines and an empty ninth.
const char* const kAddresses = "a1\r\na2\r\na3\r\na4\r\na5\r\na6\r\na7\r\na8\r\n\r\n";

void Settings(TZVListBoxVCL& e, const char* strings, uint8_t clickValue) {
  CommonSettings(e);
  e.Width = 80;
  e.Height = 85;
  e.Color = 0xFF000005;
  e.Strings = strings;
  e.ClickValue = clickValue;
}

// The unit's counter lives as long as the program: every list box of these tests is
// built through here, so the k-th one built must be named ListBox<k>.
int listBoxesBuilt = 0;
void Build(TZVListBoxVCL& e) {
  e.Build();
  ++listBoxesBuilt;
}

TEST(ListBoxElement, ClickValueDecidesBetweenIndexAndTextAtEachClick) {
  Host host;
  platform::qt::WidgetOf(host.window)->show();
  TZVListBoxVCL list(&host.record);
  Settings(list, kModes, 0);
  LiveDispatch live;
  Recorder r;
  list.onClick = MakeLink<&Recorder::Receive>(7, r);
  Build(list);
  EXPECT_TRUE(r.calls.empty());  // the build sends nothing
  ASSERT_EQ(list.List->Count(), 6);

  const struct {
    uint8_t clickValue;
    int row;
    uint8_t kind;
    int32_t number;
    const char* text;
  } cases[] = {
      {0, 2, KindInt, 2, nullptr},    // ScaleMin
      {1, 1, KindStr, 0, "Stretch"},  //
      {2, 5, KindInt, 5, nullptr},    // any value but 1 sends the index
      {1, 0, KindStr, 0, "Center"},   //
      {255, 3, KindInt, 3, nullptr},  //
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    list.ClickValue = c.clickValue;
    ClickRow(list.List, c.row);
    ASSERT_EQ(r.calls.size(), i + 1) << i;
    EXPECT_EQ(r.calls[i].kind, c.kind) << i;
    EXPECT_EQ(r.calls[i].index, 7) << i;
    if (c.text) {
      EXPECT_EQ(r.calls[i].text, c.text) << i;
    } else {
      EXPECT_EQ(r.calls[i].number, c.number) << i;
    }
  }
}

TEST(ListBoxElement, TheEmptyLastAddressSendsTheEmptyText) {
  Host host;
  platform::qt::WidgetOf(host.window)->show();
  TZVListBoxVCL list(&host.record);
  Settings(list, kAddresses, 1);
  list.Width = 345;
  LiveDispatch live;
  Recorder r;
  list.onClick = MakeLink<&Recorder::Receive>(0, r);
  Build(list);
  ASSERT_EQ(list.List->Count(), 9);
  ClickRow(list.List, 7);
  ClickRow(list.List, 8);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0].text, "a8");
  EXPECT_EQ(r.calls[1].kind, KindStr);
  EXPECT_EQ(r.calls[1].text, "");
}

TEST(ListBoxElement, BuildNamesInOrderAndAppliesTheSettings) {
  // The Name setting is not consulted.
  Host host;
  TZVListBoxVCL first(&host.record), second(&host.record), empty(&host.record);
  Settings(first, "only line", 0);
  first.Name = "Ignored";
  first.MultiSelect = 1;
  Settings(second, kModes, 0);
  Settings(empty, "", 0);
  Build(first);
  EXPECT_EQ(first.List->Name(), "ListBox" + std::to_string(listBoxesBuilt));
  Build(second);
  EXPECT_EQ(second.List->Name(), "ListBox" + std::to_string(listBoxesBuilt));
  Build(empty);
  EXPECT_EQ(empty.List->Name(), "ListBox" + std::to_string(listBoxesBuilt));
  EXPECT_EQ(first.Control, first.List);
  EXPECT_EQ(first.Placement->Tag, first.List);
  EXPECT_EQ(first.List->Parent(), host.window.get());
  EXPECT_EQ(first.List->Count(), 1);
  EXPECT_EQ(first.List->ItemText(0), "only line");
  EXPECT_TRUE(first.List->MultiSelect());
  EXPECT_FALSE(second.List->MultiSelect());
  EXPECT_EQ(empty.List->Count(), 0);
  // The common settings went through the base build.
  EXPECT_EQ(second.List->Width(), 80);
  EXPECT_EQ(second.List->Height(), 85);
  EXPECT_EQ(second.List->Color(), 0xFF000005u);
}

TEST(ListBoxElement, MultiSelectSendsEveryChangeWithTheItemOfTheFocusRectangle) {
  Host host;
  platform::qt::WidgetOf(host.window)->show();
  TZVListBoxVCL list(&host.record);
  Settings(list, kModes, 0);
  list.MultiSelect = 1;
  LiveDispatch live;
  Recorder r;
  list.onClick = MakeLink<&Recorder::Receive>(0, r);
  Build(list);
  ClickRow(list.List, 4);
  ClickRow(list.List, 1);
  // Ctrl+Space takes the row with the focus rectangle out of the selection: a change
  // of the user's that keeps the rectangle where it is.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, " ");
  QApplication::sendEvent(platform::qt::WidgetOf(list.List), &space);
  EXPECT_FALSE(list.List->Selected(1));
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(r.calls[0].number, 4);
  EXPECT_EQ(r.calls[1].number, 1);
  EXPECT_EQ(r.calls[2].number, 1);
}

TEST(ListBoxElement, AListThatOutlivesItsElementCallsNobody) {
  Host host;
  platform::qt::WidgetOf(host.window)->show();
  auto list = std::make_unique<TZVListBoxVCL>(&host.record);
  Settings(*list, kModes, 0);
  Build(*list);
  platform::ListBox* control = list->List;
  list.reset();
  ASSERT_TRUE(platform::Control::IsAlive(control));
  LiveDispatch live;
  ClickRow(control, 3);  // would run the freed element's handler
  EXPECT_EQ(control->ItemIndex(), 3);
}

}  // namespace

namespace {

TEST(ListBoxElement, AddedRowsStandAboveTheOwnOnesAndASelectionIsNotReported) {
  Host host;
  platform::qt::WidgetOf(host.window)->show();
  TZVListBoxVCL list(&host.record);
  Settings(list, kAddresses, 1);
  LiveDispatch live;
  Recorder r;
  list.onClick = MakeLink<&Recorder::Receive>(0, r);
  Build(list);
  auto readAdded = [&] {
    TData d;
    list.GetAdded(d, 0);
    return DataToInteger(d);
  };
  EXPECT_EQ(readAdded(), 0);

  // Every value of the event is one row, as it is: a line break is part of its row.
  TTextChain rows({"/p/x1.png", "/p/new\nline.png", "", "/p/\xff\xfe\r\n"});
  list.doAdd(rows.First(), 0);
  TData one;
  DataSetStr(one, "http://h/y1.png");
  list.doAdd(one, 0);
  DataSetStr(one, "");
  list.doAdd(one, 0);  // nothing to add
  TData none;
  list.doAdd(none, 0);
  ASSERT_EQ(list.List->Count(), 13);
  const char* const expected[] = {"/p/x1.png", "/p/new\nline.png", "/p/\xff\xfe\r\n",
                                  "http://h/y1.png", "a1"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.List->ItemText(i), expected[i]) << i;
  EXPECT_EQ(list.List->ItemText(12), "");  // the own empty last row stays last
  EXPECT_EQ(readAdded(), 4);

  TData index;
  DataSetInt(index, 3);
  list.doSelect(index, 0);
  EXPECT_EQ(list.List->ItemIndex(), 3);
  DataSetInt(index, 13);  // past the end: the current row stays
  list.doSelect(index, 0);
  DataSetInt(index, -1);
  list.doSelect(index, 0);
  EXPECT_EQ(list.List->ItemIndex(), 3);
  EXPECT_TRUE(r.calls.empty());  // the program's own choices report nothing

  // The user's keys go on from the row the program chose; a click sends a row's text
  // with its own bytes.
  PressKey(platform::qt::WidgetOf(list.List), Qt::Key_Down);
  ClickRow(list.List, 1);
  ClickRow(list.List, 2);
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(r.calls[0].text, "a1");
  EXPECT_EQ(r.calls[1].text, "/p/new\nline.png");
  EXPECT_EQ(r.calls[2].text, "/p/\xff\xfe\r\n");
}

}  // namespace
