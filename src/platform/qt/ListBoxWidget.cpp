#include "platform/qt/ListBoxWidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace platform {

ListBoxWidget::ListBoxWidget(int rowPadding) : rowPadding_(rowPadding) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setUniformItemSizes(true);
  // Rows are cut at the right edge, as a list box does; there is no sideways scrolling.
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int ListBoxWidget::ItemIndex() const {
  if (selectionMode() != QAbstractItemView::SingleSelection) return currentRow();
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void ListBoxWidget::SetItemIndex(int index) {
  const bool single = selectionMode() == QAbstractItemView::SingleSelection;
  if (index < 0 || index >= count()) {
    if (single) clearSelection();
    setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    return;
  }
  // With several selected the index is only the focus rectangle: the selection stays.
  setCurrentRow(index,
                single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
}

void ListBoxWidget::SetMultiSelect(bool on) {
  setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void ListBoxWidget::FitRows() {
  // Width 1: a row still spans the whole list, and a long text adds no sideways range.
  const QSize hint(1, QFontMetrics(font()).height() + rowPadding_);
  for (int i = 0; i < count(); ++i) item(i)->setSizeHint(hint);
}

ListBoxWidget::Choice ListBoxWidget::Chosen() const {
  Choice c{ItemIndex(), {}};
  if (selectionMode() == QAbstractItemView::SingleSelection) return c;
  for (const QModelIndex& i : selectionModel()->selectedIndexes()) c.selected.push_back(i.row());
  std::sort(c.selected.begin(), c.selected.end());
  return c;
}

template <typename F>
void ListBoxWidget::UserAction(F&& handle, bool always) {
  const Choice before = Chosen();
  ++depth_;
  handle();
  --depth_;
  if (depth_ != 0 || (!always && Chosen() == before)) return;
  clickUntold_ = false;
  if (OnUserChange) OnUserChange();
}

void ListBoxWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) clickUntold_ = true;
  UserAction([&] { QListWidget::mousePressEvent(e); });
}
void ListBoxWidget::mouseMoveEvent(QMouseEvent* e) {
  UserAction([&] { QListWidget::mouseMoveEvent(e); });
}
// A click on the row that is already chosen changes nothing in the list, yet it is
// the user's choice of that row all the same (a load that failed is tried again).
void ListBoxWidget::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = e->button() == Qt::LeftButton && clickUntold_;
  if (e->button() == Qt::LeftButton) clickUntold_ = false;
  const QModelIndex over = indexAt(e->position().toPoint());
  const bool onChosen = click && selectionMode() == QAbstractItemView::SingleSelection &&
                        over.isValid() && over.row() == ItemIndex();
  UserAction([&] { QListWidget::mouseReleaseEvent(e); }, onChosen);
}
// The second press of a double click: a click of its own.
void ListBoxWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) clickUntold_ = true;
  UserAction([&] { QListWidget::mouseDoubleClickEvent(e); });
}
void ListBoxWidget::keyPressEvent(QKeyEvent* e) {
  UserAction([&] { QListWidget::keyPressEvent(e); });
}

void ListBoxWidget::changeEvent(QEvent* e) {
  QListWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange) FitRows();
}

QItemSelectionModel::SelectionFlags ListBoxWidget::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
  const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
  if (selectionMode() != QAbstractItemView::SingleSelection) return command;
  // A single-selection list keeps its selected item: a button let go off the rows
  // leaves it, and Ctrl with a click picks it again.
  if (!index.isValid()) return QItemSelectionModel::NoUpdate;
  if (command.testFlag(QItemSelectionModel::Deselect))
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  return command;
}

}  // namespace platform
