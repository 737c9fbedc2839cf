#include "platform/qt/ArrivingWidget.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/ArrivingPicture.h"
#include "platform/qt/Backend.h"
#include "platform/qt/QtColors.h"

namespace platform {

ArrivingWidget::ArrivingWidget(ArrivingPicture* control) : control_(control) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ArrivingWidget::paintEvent(QPaintEvent* e) {
  QPainter painter(this);
  const QColor background = ToQColor(control_->Background());
  if (!control_->ShowsRows()) {
    // The bar: its track in the background's darker shade, the share in the highlight.
    painter.fillRect(rect(), background.darker(140));
    const int share = std::max(control_->Share(), 0);
    painter.fillRect(QRect(0, 0, width() * share / 1000, height()),
                     palette().color(QPalette::Highlight));
    return;
  }
  painter.fillRect(e->rect(), background);
  const QImage& image = qt::ImageOf(control_->Picture());
  const int rows = control_->Rows();
  const Rect d = control_->Dest();
  if (image.isNull() || d.width <= 0 || d.height <= 0) return;
  // Only the rows that are final are read: the rest of the picture is still being written.
  const QRect arrived(0, 0, image.width(), rows);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double shown = static_cast<double>(d.height) * rows / image.height();
  if (!control_->Tiled()) {
    painter.drawImage(QRectF(d.left, d.top, d.width, shown), image, QRectF(arrived));
    return;
  }
  for (int x = 0; x < width(); x += d.width)
    for (int y = 0; y < height(); y += d.height)
      painter.drawImage(QRectF(x, y, d.width, shown), image, QRectF(arrived));
}

ArrivingPicture::ArrivingPicture(Control* parent, uint32_t background)
    : Control(qt::WindowFor(new ArrivingWidget(this)), parent), background_(background) {
  Hide();
  qt::WidgetOf(this)->raise();
}

ArrivingPicture::~ArrivingPicture() = default;

}  // namespace platform
