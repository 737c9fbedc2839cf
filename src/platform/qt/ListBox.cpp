// The list box's window on Qt: a list widget that tells the user's changes from the
// program's own.

#include "platform/ListBox.h"
#include "platform/qt/Backend.h"

#include <algorithm>

#include "platform/qt/ListBoxWidget.h"

namespace platform {

namespace {
ListBoxWidget* ListOf(const ListBox* box) {
  return static_cast<ListBoxWidget*>(qt::WidgetOf(box));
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
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(items.size()));
  for (const std::string& s : items) texts.append(QString::fromStdString(s));
  list->addItems(texts);
  list->FitRows();
}

void ListBox::InsertItems(int at, const std::vector<std::string>& items) {
  ListBoxWidget* list = ListOf(this);
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(items.size()));
  for (const std::string& s : items) texts.append(QString::fromStdString(s));
  list->insertItems(std::clamp(at, 0, list->count()), texts);
  list->FitRows();
}

int ListBox::Count() const {
  return ListOf(this)->count();
}

std::string ListBox::ItemText(int index) const {
  const QListWidgetItem* item = ListOf(this)->item(index);
  return item ? item->text().toStdString() : std::string();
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
