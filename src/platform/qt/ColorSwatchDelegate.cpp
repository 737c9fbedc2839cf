#include "platform/qt/ColorSwatchDelegate.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "platform/qt/QtColors.h"

namespace platform {

void ColorSwatchDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QVariant value = index.data(kColorRole);
  if (!value.isValid()) return;
  // A little lower than the row, so neighbouring swatches stay apart.
  const int side = std::max(4, option->rect.height() - 4);
  const int width = side;  // square: the narrow list keeps room for the names
  QPixmap swatch(width, side);
  swatch.fill(ToQColor(value.toUInt()));
  QPainter p(&swatch);
  p.setPen(QColor(64, 64, 64));
  p.drawRect(0, 0, width - 1, side - 1);
  p.end();
  // The same pixmap when selected: the style would otherwise tint it with the highlight.
  QIcon icon;
  icon.addPixmap(swatch, QIcon::Normal);
  icon.addPixmap(swatch, QIcon::Selected);
  option->icon = icon;
  option->decorationSize = swatch.size();
  option->features |= QStyleOptionViewItem::HasDecoration;
}

}  // namespace platform
