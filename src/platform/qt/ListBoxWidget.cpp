#include "platform/qt/ListBoxWidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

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

template <typename F>
void ListBoxWidget::UserAction(F&& handle) {
  const int before = ItemIndex();
  ++depth_;
  handle();
  --depth_;
  if (depth_ == 0 && ItemIndex() != before && OnUserChange) OnUserChange();
}

void ListBoxWidget::mousePressEvent(QMouseEvent* e) {
  UserAction([&] { QListWidget::mousePressEvent(e); });
}
void ListBoxWidget::mouseMoveEvent(QMouseEvent* e) {
  UserAction([&] { QListWidget::mouseMoveEvent(e); });
}
void ListBoxWidget::mouseReleaseEvent(QMouseEvent* e) {
  UserAction([&] { QListWidget::mouseReleaseEvent(e); });
}
void ListBoxWidget::mouseDoubleClickEvent(QMouseEvent* e) {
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
  // A single-selection list keeps its selected item: Ctrl with a click picks it again.
  if (selectionMode() == QAbstractItemView::SingleSelection &&
      command.testFlag(QItemSelectionModel::Deselect))
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  return command;
}

}  // namespace platform
