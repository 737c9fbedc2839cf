// The colour list's window on Qt: a list of its rows, each with a swatch.

#include "platform/ColorListBox.h"
#include "platform/qt/Backend.h"

#include "platform/core/NamedColors.h"
#include "platform/qt/ColorSwatchDelegate.h"
#include "platform/qt/ListBoxWidget.h"

namespace platform {

namespace {
ListBoxWidget* ListOf(const ColorListBox* box) {
  return static_cast<ListBoxWidget*>(qt::WidgetOf(box));
}

// Rows a little taller than the text leave room for a swatch that reads as a colour.
constexpr int kRowPadding = 3;
}  // namespace

ColorListBox::ColorListBox(Control* parent)
    : Control(qt::WindowFor(new ListBoxWidget(kRowPadding)), parent) {
  ListBoxWidget* list = ListOf(this);
  list->setItemDelegate(new ColorSwatchDelegate(list));
  for (const NamedColor& c : NamedColors()) {
    auto* item = new QListWidgetItem(QString::fromLatin1(c.name), list);
    item->setData(ColorSwatchDelegate::kColorRole, c.value);
  }
  list->FitRows();
  Backend::AlsoWatch(this, list->viewport());
  SetTabStop(true);
  list->SetItemIndex(0);
  list->OnUserChange = Delegate<void()>::Bind<&ColorListBox::UserChanged>(this);
}

ColorListBox::~ColorListBox() = default;

int ColorListBox::Count() const {
  return ListOf(this)->count();
}

int ColorListBox::ItemIndex() const {
  return ListOf(this)->ItemIndex();
}

void ColorListBox::SetItemIndex(int index) {
  ListOf(this)->SetItemIndex(index);
}

}  // namespace platform
