// The list box's window on Qt: a list widget that tells the user's changes from the
// program's own. Each row keeps its text's bytes as they came; what it shows is those
// bytes made readable (ShownText), since a toolkit string would change bytes that are
// no UTF-8 and a line break would make the row two lines.

#include "platform/ListBox.h"
#include "platform/qt/Backend.h"

#include <algorithm>

#include "platform/core/ShownText.h"
#include "platform/qt/ListBoxWidget.h"

namespace platform {

namespace {

constexpr int kBytesRole = Qt::UserRole;  // the row's own text, as bytes

ListBoxWidget* ListOf(const ListBox* box) {
  return static_cast<ListBoxWidget*>(qt::WidgetOf(box));
}

void Insert(ListBoxWidget* list, int at, const std::vector<std::string>& items) {
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(items.size()));
  for (const std::string& s : items) shown.append(QString::fromStdString(ShownText(s)));
  list->insertItems(at, shown);
  for (const std::string& s : items)
    list->item(at++)->setData(kBytesRole, QByteArray(s.data(), static_cast<qsizetype>(s.size())));
  list->FitRows();
}

}  // namespace

ListBox::ListBox(Control* parent) : Control(qt::WindowFor(new ListBoxWidget(0)), parent) {
  ListBoxWidget* list = ListOf(this);
  // Clicks land on the viewport: they are the list's own messages.
  Backend::AlsoWatch(this, list->viewport());
  list->OnUserChange = Delegate<void()>::Bind<&ListBox::UserChanged>(this);
  SetTabStop(true);
}

ListBox::~ListBox() = default;

void ListBox::SetItems(const std::vector<std::string>& items) {
  ListBoxWidget* list = ListOf(this);
  list->clear();
  Insert(list, 0, items);
}

void ListBox::InsertItems(int at, const std::vector<std::string>& items) {
  ListBoxWidget* list = ListOf(this);
  Insert(list, std::clamp(at, 0, list->count()), items);
}

int ListBox::Count() const {
  return ListOf(this)->count();
}

std::string ListBox::ItemText(int index) const {
  const QListWidgetItem* item = ListOf(this)->item(index);
  return item ? item->data(kBytesRole).toByteArray().toStdString() : std::string();
}

bool ListBox::MultiSelect() const {
  return ListOf(this)->selectionMode() != QAbstractItemView::SingleSelection;
}

void ListBox::SetMultiSelect(bool on) {
  ListOf(this)->SetMultiSelect(on);
}

int ListBox::ItemIndex() const {
  return ListOf(this)->ItemIndex();
}

void ListBox::SetItemIndex(int index) {
  ListOf(this)->SetItemIndex(index);
}

bool ListBox::Selected(int index) const {
  const QListWidgetItem* item = ListOf(this)->item(index);
  return item && item->isSelected();
}

}  // namespace platform
