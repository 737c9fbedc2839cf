#include "platform/qt/ImageWidget.h"
#include "platform/qt/Backend.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "platform/ImageControl.h"
#include "platform/qt/ControlEvents.h"

namespace platform {

namespace {

// Formats the raster painter copies without converting them on every paint.
bool Blittable(QImage::Format f) {
  return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// A copy of the picture whose pixels of the bottom-left pixel's colour are fully
// transparent.
QImage Masked(const QImage& picture) {
  const bool opaque = !picture.hasAlphaChannel();
  QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QRgb key = out.pixel(0, out.height() - 1) & RGB_MASK;
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    const int w = out.width();
    // Opaque pixels need no unpremultiplying: the common case stays one compare.
    if (opaque) {
      for (int x = 0; x < w; ++x)
        if ((line[x] & RGB_MASK) == key) line[x] = 0;
    } else {
      for (int x = 0; x < w; ++x)
        if ((qUnpremultiply(line[x]) & RGB_MASK) == key) line[x] = 0;
    }
  }
  return out;
}

}  // namespace

ImageWidget::ImageWidget(ImageControl* control) : control_(control) {
  // The parent shows wherever the picture does not cover the control.
  setAutoFillBackground(false);
}

void ImageWidget::PictureChanged(int64_t key) {
  // A picture still being made (key 0) is looked at only when painted; what was
  // made from other pixels goes then, or now for a picture that is already made.
  if (key == 0) return;
  if (key != sourceKey_) {
    source_ = QImage();
    sourceKey_ = 0;
  }
  if (key != scaledKey_) {
    scaled_ = QImage();
    scaledKey_ = 0;
  }
  if (key != reducedKey_) {
    reduced_ = QImage();
    reducedKey_ = 0;
  }
}

const QImage& ImageWidget::Source(const QImage& picture, bool transparent) {
  if (!transparent && Blittable(picture.format())) {
    source_ = QImage();
    return picture;
  }
  const int64_t key = picture.cacheKey();
  if (source_.isNull() || sourceKey_ != key || sourceMasked_ != transparent) {
    source_ = transparent ? Masked(picture)
                          : picture.convertToFormat(picture.hasAlphaChannel()
                                                        ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
    sourceKey_ = key;
    sourceMasked_ = transparent;
  }
  return source_;
}

const QImage& ImageWidget::Scaled(const QImage& source, int64_t pictureKey, int width, int height,
                                  bool transparent) {
  if (scaled_.isNull() || scaledKey_ != pictureKey || scaledMasked_ != transparent ||
      scaled_.width() != width || scaled_.height() != height) {
    scaled_ = QImage();  // the old one goes before the new one takes its memory
    // Halved while it stays at least as large as the destination; kept for the next size.
    int level = 0;
    while (level < 10 && (source.width() >> (level + 1)) >= width &&
           (source.height() >> (level + 1)) >= height)
      ++level;
    const QImage* from = &source;
    if (level > 0) {
      if (reduced_.isNull() || reducedKey_ != pictureKey || reducedLevel_ != level ||
          reducedMasked_ != transparent) {
        reduced_ = QImage();
        reduced_ = source.scaled(source.width() >> level, source.height() >> level,
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        reducedKey_ = pictureKey;
        reducedLevel_ = level;
        reducedMasked_ = transparent;
      }
      from = &reduced_;
    }
    scaled_ = from->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaledKey_ = pictureKey;
    scaledMasked_ = transparent;
  }
  return scaled_;
}

void ImageWidget::paintEvent(QPaintEvent* e) {
  const QImage* made = nullptr;
  try {
    made = &qt::ImageOf(control_->Picture());
  } catch (const std::bad_alloc&) {
    return;  // no memory for the picture's pixels: the parent shows instead
  }
  const QImage& picture = *made;
  const Rect d = control_->DestRect();
  if (picture.isNull() || d.width <= 0 || d.height <= 0) return;
  const QRect dest(d.left, d.top, d.width, d.height);
  const QRect visible = dest.intersected(e->rect());
  if (visible.isEmpty()) return;

  const bool transparent = control_->Transparent();
  const QImage& source = Source(picture, transparent);
  const bool ownSize = d.width == picture.width() && d.height == picture.height();
  if (ownSize) scaled_ = QImage();
  const QImage& shown =
      ownSize ? source : Scaled(source, picture.cacheKey(), d.width, d.height, transparent);

  // Only the part in view is copied: a large picture costs no more than the window.
  QPainter p(this);
  p.drawImage(visible.topLeft(), shown, visible.translated(-dest.topLeft()));
}

void ImageWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) pressed_ = true;
  e->accept();
}

void ImageWidget::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (!rect().contains(e->position().toPoint())) return;
  // The handler may destroy the control and this window with it.
  const Delegate<void()> click = control_->OnClick;
  if (click) Guarded([&] { click(); });
}

}  // namespace platform
