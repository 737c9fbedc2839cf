#include "platform/ListBox.h"
#include "platform/qt/Backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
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

TEST_F(ListBoxTest, AClickTellsOnceAndOnlyWhenTheItemChanges) {
  Click(2);
  EXPECT_EQ(clicks_.seen, (std::vector<int>{2}));
  EXPECT_TRUE(list_->Selected(2));
  Click(2);  // the same item again changes nothing
  Click(4);
  EXPECT_EQ(clicks_.seen, (std::vector<int>{2, 4}));
  EXPECT_FALSE(list_->Selected(2));
  // Told after the toolkit is done: the item is already selected when the handler looks.
  EXPECT_TRUE(clicks_.selectedWhenTold);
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
  EXPECT_EQ(clicks_.seen, (std::vector<int>{1}));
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

TEST_F(ListBoxTest, MultiSelectTellsTheItemWithTheFocusRectangle) {
  list_->SetMultiSelect(true);
  ASSERT_TRUE(list_->MultiSelect());
  Click(1);
  Click(3, Qt::ControlModifier);
  EXPECT_TRUE(list_->Selected(1));
  EXPECT_TRUE(list_->Selected(3));
  Click(3, Qt::ControlModifier);  // unselects it; the focus rectangle stays
  EXPECT_FALSE(list_->Selected(3));
  EXPECT_EQ(list_->ItemIndex(), 3);
  Key(Qt::Key_Down, Qt::ControlModifier);  // moves the focus rectangle only
  EXPECT_FALSE(list_->Selected(4));
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_TRUE(list_->Selected(5));
  EXPECT_EQ(clicks_.seen, (std::vector<int>{1, 3, 4, 5}));
  // The program moves the focus rectangle without touching the selection or telling.
  list_->SetItemIndex(0);
  EXPECT_EQ(list_->ItemIndex(), 0);
  EXPECT_FALSE(list_->Selected(0));
  EXPECT_TRUE(list_->Selected(1));
  EXPECT_EQ(clicks_.seen.size(), 4u);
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

TEST_F(ListBoxTest, TextsAreUtf8) {
  list_->SetItems({"Grüße", "", "日本"});
  EXPECT_EQ(list_->Count(), 3);
  EXPECT_EQ(list_->ItemText(0), "Grüße");
  EXPECT_EQ(list_->ItemText(1), "");
  EXPECT_EQ(list_->ItemText(2), "日本");
  EXPECT_EQ(list_->ItemText(3), "");
}

}  // namespace
