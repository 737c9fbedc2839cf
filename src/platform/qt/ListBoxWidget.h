#pragma once
// Inside the platform layer only: the window of a list control. A one-column list
// that tells its owner when the user, with the mouse or the keyboard, moved the
// list's item index; changes the program makes, and the current row the toolkit
// sets when the list takes the focus, are not told.

#include <QListWidget>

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

  // Called once after each user action that changed ItemIndex.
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
  // Runs the toolkit's handling of one user event and reports what it changed.
  template <typename F>
  void UserAction(F&& handle);

  int rowPadding_;
  int depth_ = 0;  // a handler may run another one (a double click presses again)
};

}  // namespace platform
