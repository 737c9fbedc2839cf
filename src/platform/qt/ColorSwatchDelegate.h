#pragma once
// Inside the platform layer only: draws a colour list's row as a framed swatch of
// the row's colour value followed by its text. System colours are resolved at each
// paint, so the swatches follow the desktop's palette.

#include <QStyledItemDelegate>

namespace platform {

class ColorSwatchDelegate : public QStyledItemDelegate {
 public:
  // The role under which each row keeps its colour value (0x00BBGGRR or system).
  static constexpr int kColorRole = Qt::UserRole;

  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace platform
