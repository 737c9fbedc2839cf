#include "platform/ListBox.h"
#include "platform/qt/Backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::ListBox;
using platform::SplitLines;
using platform::WinControl;
using Lines = std::vector<std::string>;

TEST(SplitLines, CutsAtEveryKindOfBreak) {
  const struct {
    const char* text;
    Lines expected;
  } cases[] = {
      {"Center\r\nStretch\r\nScaleMin\r\nMosaic\r\nNone\r\nScaleMax\r\n",
       {"Center", "Stretch", "ScaleMin", "Mosaic", "None", "ScaleMax"}},
      {"a\r\nb\r\n\r\n", {"a", "b", ""}},  // the address list's shape: the last row empty
      {"a\rb\r", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\r\nb\r\n\nc", {"a", "", "b", "", "c"}},  // LF CR is two breaks, CR LF one
      {"\r\nx", {"", "x"}},
      {"no break", {"no break"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.expected) << c.text;
}

// Counts OnClick and remembers the item index each call saw.
struct Clicks {
  ListBox* list = nullptr;
  std::vector<int> seen;
  bool selectedWhenTold = true;
  void Hit() {
    const int i = list->ItemIndex();
    seen.push_back(i);
    if (i >= 0 && !list->Selected(i)) selectedWhenTold = false;
  }
};

class ListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<WinControl>(nullptr);
    window_->SetBounds(0, 0, 300, 300);
    list_ = new ListBox(window_.get());
    list_->SetBounds(10, 10, 120, 200);
    list_->SetItems({"Center", "Stretch", "ScaleMin", "Mosaic", "None", "ScaleMax"});
    clicks_.list = list_;
    list_->OnClick = Delegate<void()>::Bind<&Clicks::Hit>(&clicks_);
    platform::qt::WidgetOf(window_)->show();
  }

  QListWidget* View() const { return qobject_cast<QListWidget*>(platform::qt::WidgetOf(list_)); }

  // A press and release on a row, where the toolkit delivers them: on the viewport.
  void Click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QListWidget* v = View();
    v->scrollToItem(v->item(row));
    const QPointF at = v->visualItemRect(v->item(row)).center();
    QWidget* vp = v->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, mods);
    QApplication::sendEvent(vp, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, vp->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, mods);
    QApplication::sendEvent(vp, &release);
  }

  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(View(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(View(), &release);
  }

  std::unique_ptr<WinControl> window_;
  ListBox* list_ = nullptr;
  Clicks clicks_;
};

// A click tells its row once: on the press when it chose a new row, on the release
// when the row was chosen already (whoever clicks a row means it).
TEST_F(ListBoxTest, AClickTellsItsRowOnceAlsoWhenItWasChosenAlready) {
  Click(2);
  EXPECT_EQ(clicks_.seen, (std::vector<int>{2}));
  EXPECT_TRUE(list_->Selected(2));
  Click(2);
  Click(4);
  Click(4, Qt::ControlModifier);
  EXPECT_EQ(clicks_.seen, (std::vector<int>{2, 2, 4, 4}));
  EXPECT_FALSE(list_->Selected(2));
  // Told after the toolkit is done: the item is already selected when the handler looks.
  EXPECT_TRUE(clicks_.selectedWhenTold);
}

// Only a left click that went down in the list and comes up over the chosen row.
TEST_F(ListBoxTest, ReleasesThatAreNoClickOnTheChosenRowTellNothing) {
  Click(1);
  clicks_.seen.clear();
  QListWidget* v = View();
  QWidget* vp = v->viewport();
  const QPointF row1 = v->visualItemRect(v->item(1)).center();
  const QPointF row3 = v->visualItemRect(v->item(3)).center();
  const QPointF outside(vp->width() + 30, row1.y());
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, at, vp->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  // Pressed on the chosen row, let go beside the list: the row stays chosen.
  send(QEvent::MouseButtonPress, row1, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(list_->ItemIndex(), 1);
  // A release with no press before it (the press went elsewhere).
  send(QEvent::MouseButtonRelease, row1, Qt::LeftButton, Qt::NoButton);
  // The right button.
  send(QEvent::MouseButtonPress, row1, Qt::RightButton, Qt::RightButton);
  send(QEvent::MouseButtonRelease, row1, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(clicks_.seen, std::vector<int>{});
  // Dragged from the chosen row to another and back: each new row once, nothing more
  // when the button comes up.
  send(QEvent::MouseButtonPress, row1, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, row3, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, row1, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, row1, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(clicks_.seen, (std::vector<int>{3, 1}));
  // Both clicks of a double click on the chosen row.
  clicks_.seen.clear();
  send(QEvent::MouseButtonPress, row1, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, row1, Qt::LeftButton, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, row1, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, row1, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(clicks_.seen, (std::vector<int>{1, 1}));
}

TEST_F(ListBoxTest, EachKeyStepTellsOnce) {
  list_->SetItemIndex(0);
  const struct {
    int key;
    const char* text;
    int expected;  // item index after the key; the same as before: nothing told
  } steps[] = {
      {Qt::Key_Down, "", 1}, {Qt::Key_Down, "", 2},     {Qt::Key_Up, "", 1},
      {Qt::Key_End, "", 5},  {Qt::Key_Down, "", 5},     {Qt::Key_Home, "", 0},
      {Qt::Key_Up, "", 0},   {Qt::Key_PageDown, "", 5}, {Qt::Key_PageUp, "", 0},
      {Qt::Key_S, "s", 1},  // typing jumps to the next item starting with it
  };
  std::vector<int> expected;
  int at = 0;
  for (const auto& s : steps) {
    Key(s.key, Qt::NoModifier, QString::fromLatin1(s.text));
    EXPECT_EQ(list_->ItemIndex(), s.expected) << s.key;
    if (s.expected != at) expected.push_back(s.expected);
    at = s.expected;
  }
  EXPECT_EQ(clicks_.seen, expected);
}

TEST_F(ListBoxTest, TheProgramsChangesAndTakingTheFocusTellNothing) {
  // The toolkit makes the first row current when the list gets the focus from the
  // keyboard; that is no choice of the user's.
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(View(), &focus);
  EXPECT_EQ(list_->ItemIndex(), -1);
  list_->SetItemIndex(3);
  EXPECT_EQ(list_->ItemIndex(), 3);
  EXPECT_TRUE(list_->Selected(3));
  list_->SetItemIndex(-1);
  EXPECT_EQ(list_->ItemIndex(), -1);
  list_->SetItemIndex(1);
  list_->SetItems({"x", "y"});
  EXPECT_EQ(list_->Count(), 2);
  EXPECT_TRUE(clicks_.seen.empty());
  // Nor does the focus the window system gives.
  QApplication::setActiveWindow(platform::qt::WidgetOf(window_));
  list_->SetFocus();
  EXPECT_TRUE(clicks_.seen.empty());
}

TEST_F(ListBoxTest, CtrlClickKeepsTheOnlySelection) {
  Click(1);
  Click(1, Qt::ControlModifier);
  EXPECT_TRUE(list_->Selected(1));
  EXPECT_EQ(list_->ItemIndex(), 1);
}

TEST_F(ListBoxTest, DraggingWithTheButtonDownTellsEachNewItem) {
  QListWidget* v = View();
  QWidget* vp = v->viewport();
  auto at = [&](int row) { return QPointF(v->visualItemRect(v->item(row)).center()); };
  QMouseEvent press(QEvent::MouseButtonPress, at(0), vp->mapToGlobal(at(0)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &press);
  for (int row : {1, 1, 3}) {
    QMouseEvent move(QEvent::MouseMove, at(row), vp->mapToGlobal(at(row)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
  }
  EXPECT_EQ(clicks_.seen, (std::vector<int>{0, 1, 3}));
}

// With several selected, every change of the selection is told, also one that keeps
// the focus rectangle where it is; the item told is the one with the rectangle.
TEST_F(ListBoxTest, MultiSelectTellsEveryChangeWithTheItemOfTheFocusRectangle) {
  list_->SetMultiSelect(true);
  ASSERT_TRUE(list_->MultiSelect());
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<int> selected;
    int index;
    bool told;
  } steps[] = {
      {"click", [&] { Click(1); }, {1}, 1, true},
      {"ctrl+click adds", [&] { Click(3, Qt::ControlModifier); }, {1, 3}, 3, true},
      {"ctrl+click takes it out again", [&] { Click(3, Qt::ControlModifier); }, {1}, 3, true},
      {"ctrl+space puts it back",
       [&] { Key(Qt::Key_Space, Qt::ControlModifier, " "); },
       {1, 3},
       3,
       true},
      {"ctrl+space takes it out",
       [&] { Key(Qt::Key_Space, Qt::ControlModifier, " "); },
       {1},
       3,
       true},
      {"ctrl+down moves the rectangle only",
       [&] { Key(Qt::Key_Down, Qt::ControlModifier); },
       {1},
       4,
       true},
      {"shift+down", [&] { Key(Qt::Key_Down, Qt::ShiftModifier); }, {1, 3, 4, 5}, 5, true},
      {"a click on the only selected row", [&] { Click(2); }, {2}, 2, true},
      {"and once more: nothing changes", [&] { Click(2); }, {2}, 2, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const size_t before = clicks_.seen.size();
    s.act();
    std::vector<int> selected;
    for (int i = 0; i < list_->Count(); ++i)
      if (list_->Selected(i)) selected.push_back(i);
    EXPECT_EQ(selected, s.selected);
    EXPECT_EQ(list_->ItemIndex(), s.index);
    EXPECT_EQ(clicks_.seen.size(), before + (s.told ? 1 : 0));
    if (s.told && clicks_.seen.size() > before) {
      EXPECT_EQ(clicks_.seen.back(), s.index);
    }
  }
  // The program moves the focus rectangle without touching the selection or telling.
  const size_t told = clicks_.seen.size();
  list_->SetItemIndex(0);
  EXPECT_EQ(list_->ItemIndex(), 0);
  EXPECT_FALSE(list_->Selected(0));
  EXPECT_TRUE(list_->Selected(2));
  EXPECT_EQ(clicks_.seen.size(), told);
}

TEST_F(ListBoxTest, AClickOnTheViewportIsOneMessageOfTheList) {
  struct Counter {
    platform::TWindowProc saved;
    int downs = 0;
    void Proc(platform::TMessage& m) {
      if (m.Msg == platform::WM_LBUTTONDOWN) ++downs;
      saved(m);
    }
  } counter{list_->WindowProc()};
  list_->SetWindowProc(platform::TWindowProc::Bind<&Counter::Proc>(&counter));
  Click(2);
  EXPECT_EQ(counter.downs, 1);
  EXPECT_EQ(list_->ItemIndex(), 2);  // passed on, the list still handles the click
}

// A row is its text's bytes, whatever they are (a file name may hold any byte but
// NUL); the list shows them as one line of valid UTF-8, the odd bytes as escapes.
TEST_F(ListBoxTest, RowsKeepTheirBytesAndShowThemReadably) {
  const struct {
    std::string bytes;
    const char* shown;
  } rows[] = {
      {"Grüße", "Grüße"},
      {"", ""},
      {"日本 😀", "日本 😀"},
      {"new\nline.png", "new\\nline.png"},
      {"cr\rlf\r\n", "cr\\rlf\\r\\n"},
      {"\ttab\x01\x7f", "\\ttab\\x01\\x7f"},
      {" blanks ", " blanks "},
      {"\xff\xfe.png", "\\xff\\xfe.png"},
      {"\xc3", "\\xc3"},                             // cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xc2\x85|\xe2\x80\xa8", "\\u0085|\\u2028"},  // C1 control, line separator
      {"back\\slash", "back\\slash"},
  };
  std::vector<std::string> items;
  for (const auto& r : rows) items.push_back(r.bytes);
  list_->SetItems(items);
  list_->InsertItems(1, {"\xff\n"});
  items.insert(items.begin() + 1, "\xff\n");
  ASSERT_EQ(list_->Count(), static_cast<int>(items.size()));
  for (int i = 0; i < list_->Count(); ++i) EXPECT_EQ(list_->ItemText(i), items[i]) << i;
  EXPECT_EQ(list_->ItemText(list_->Count()), "");
  const int height = View()->visualItemRect(View()->item(0)).height();
  for (size_t i = 0; i < std::size(rows); ++i) {
    const int row = i == 0 ? 0 : static_cast<int>(i) + 1;
    EXPECT_EQ(View()->item(row)->text().toStdString(), rows[i].shown) << i;
    EXPECT_EQ(View()->visualItemRect(View()->item(row)).height(), height) << i;
  }
  EXPECT_EQ(View()->item(1)->text().toStdString(), "\\xff\\n");
}

}  // namespace
