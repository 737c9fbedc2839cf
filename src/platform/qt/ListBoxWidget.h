#pragma once
// Inside the platform layer only: the window of a list control. A one-column list
// that tells its owner when the user, with the mouse or the keyboard, moved the
// list's item index or, with several selected, changed the selection; a left click
// released over the row already chosen in a single-selection list is told as well,
// since whoever clicks a row means it. Changes the program makes, and the current
// row the toolkit sets when the list takes the focus, are not told.

#include <QListWidget>
#include <vector>

#include "runtime/Delegate.h"

namespace platform {

class ListBoxWidget : public QListWidget {
 public:
  // rowPadding: pixels added to the font's line height for each row.
  explicit ListBoxWidget(int rowPadding);

  // Single selection: the selected row; multi-selection: the row with the focus
  // rectangle; -1 when there is none.
  int ItemIndex() const;
  void SetItemIndex(int index);
  void SetMultiSelect(bool on);
  // Gives every row the height of the current font; after items were added.
  void FitRows();

  // Called once after each user action that changed ItemIndex (or the selection of a
  // multi-selection list), and after a click on the chosen row.
  Delegate<void()> OnUserChange;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;

 private:
  // What a user action is compared by: the item index, and with several selected
  // the selected rows as well.
  struct Choice {
    int index = -1;
    std::vector<int> selected;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  Choice Chosen() const;
  // Runs the toolkit's handling of one user event and reports what it changed; with
  // always set, it reports also when nothing changed.
  template <typename F>
  void UserAction(F&& handle, bool always = false);

  int rowPadding_;
  int depth_ = 0;  // a handler may run another one (a double click presses again)
  // A left button went down in this list and nothing has been told since: its
  // release over the chosen row still tells that row.
  bool clickUntold_ = false;
};

}  // namespace platform
