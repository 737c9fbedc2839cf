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
  if (key != levelKey_) {
    level_ = QImage();
    levelKey_ = 0;
  }
  if (key != renderedKey_) {
    rendered_ = QImage();
    renderedKey_ = 0;
  }
  if (key != sourceKey_) {
    source_ = QImage();
    sourceKey_ = 0;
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

namespace {

constexpr int kQuarter = 4;
// Sources smaller than this many pixels are reduced from directly: reading them costs
// less than keeping a level.
constexpr int64_t kLevelMinPixels = int64_t{1} << 20;

bool SamePlacement(const Resampler::Placement& a, const Resampler::Placement& b) {
  return a.originX == b.originX && a.originY == b.originY && a.scaleX == b.scaleX &&
         a.scaleY == b.scaleY;
}

// A picture's first paint is resampled this many bytes of rows at a time: fewer, and
// the threads wait on each other more often.
constexpr qsizetype kBandBytes = qsizetype{1} << 20;

}  // namespace

const QImage& ImageWidget::ReadFrom(const QImage& source, Resampler::Placement* placement) {
  const int lw = std::max(1, source.width() / kQuarter);
  const int lh = std::max(1, source.height() / kQuarter);
  const double toLevelX = static_cast<double>(source.width()) / lw;
  const double toLevelY = static_cast<double>(source.height()) / lh;
  // From the level only while that is still a reduction, so nothing is enlarged from it.
  if (int64_t{source.width()} * source.height() < kLevelMinPixels ||
      placement->scaleX * toLevelX > 1 || placement->scaleY * toLevelY > 1)
    return source;
  const int64_t key = source.cacheKey();
  if (level_.isNull() || levelKey_ != key) {
    level_ = QImage();
    level_ = Resampler::Reduce(source, lw, lh);
    levelKey_ = level_.isNull() ? 0 : key;
  }
  if (level_.isNull()) return source;
  placement->scaleX *= toLevelX;
  placement->scaleY *= toLevelY;
  return level_;
}

void ImageWidget::paintEvent(QPaintEvent* e) {
  const Bitmap& picture = control_->Picture();
  const Rect d = control_->DestRect();
  if (picture.Empty() || d.width <= 0 || d.height <= 0) return;
  const QRect dest(d.left, d.top, d.width, d.height);
  const QRect visible = dest.intersected(e->rect());
  if (visible.isEmpty()) return;
  const bool transparent = control_->Transparent();

  // The source and where it lies on the picture: a picture still to be stretched from
  // its source is painted from that source, its own pixels never made. A transparent
  // display masks the picture as it is made, and is resampled as any other.
  QImage source;
  QRect into;
  if (transparent || !Bitmap::Backend::Stretched(picture, &source, &into)) {
    const QImage* made = nullptr;
    try {
      made = &qt::ImageOf(picture);
    } catch (const std::bad_alloc&) {
      return;  // no memory for the picture's pixels: the parent shows instead
    }
    if (made->isNull()) return;
    source = Source(*made, transparent);
    into = QRect(QPoint(0, 0), made->size());
  }
  if (source.isNull() || into.isEmpty()) return;

  // Two scalings in one: the source onto the picture, the picture onto dest.
  const double fx = static_cast<double>(d.width) / picture.Width();
  const double fy = static_cast<double>(d.height) / picture.Height();
  Resampler::Placement placement;
  placement.originX = d.left + into.left() * fx;
  placement.originY = d.top + into.top() * fy;
  placement.scaleX = fx * into.width() / source.width();
  placement.scaleY = fy * into.height() / source.height();

  QPainter p(this);
  if (Resampler::OneToOne(placement)) {
    rendered_ = QImage();
    renderedKey_ = 0;
    const QPoint origin(static_cast<int>(placement.originX), static_cast<int>(placement.originY));
    p.drawImage(visible.topLeft(), source, visible.translated(-origin));
    return;
  }
  const int64_t key = source.cacheKey();
  if (!rendered_.isNull() && renderedKey_ == key && renderedRect_.contains(visible) &&
      SamePlacement(renderedPlacement_, placement)) {
    p.drawImage(visible.topLeft(), rendered_, visible.translated(-renderedRect_.topLeft()));
    return;
  }
  rendered_ = QImage();  // the old part goes before the new one takes its memory
  renderedKey_ = 0;
  Resampler::Placement read = placement;
  const QImage& from = ReadFrom(source, &read);
  if (paintedKey_ != key) {
    // A picture's first paint (a load shows it) is resampled a band of rows at a time
    // straight into the window and keeps nothing: the picture has just taken its
    // memory, and a copy of the panel's size beside the window's own would cost a large
    // picture up to a seventh of its size again.
    paintedKey_ = key;
    const int band = std::max(16, static_cast<int>(kBandBytes / (qsizetype{4} * visible.width())));
    for (int top = visible.top(); top <= visible.bottom(); top += band) {
      const QRect rows(visible.left(), top, visible.width(),
                       std::min(band, visible.bottom() + 1 - top));
      const QImage part = Resampler::Render(from, read, rows);
      if (part.isNull()) return;
      p.drawImage(rows.topLeft(), part);
    }
    return;
  }
  // Everything of dest in view is made at once, so partial repaints that follow
  // (a menu closing over it) are copies.
  QRect area = dest.intersected(visibleRegion().boundingRect());
  area = area.isEmpty() ? visible : area.united(visible);
  rendered_ = Resampler::Render(from, read, area);
  if (rendered_.isNull()) return;
  renderedRect_ = area;
  renderedKey_ = key;
  renderedPlacement_ = placement;
  p.drawImage(visible.topLeft(), rendered_, visible.translated(-area.topLeft()));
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

// ------------------------------------------------------------ the image control's window
// The members of the image control that make and drive this widget.

ImageControl::ImageControl(Control* parent)
    : Control(qt::WindowFor(new ImageWidget(this)), parent) {}

ImageControl::~ImageControl() = default;

void ImageControl::ForgetMadePictures() {
  static_cast<ImageWidget*>(qt::WidgetOf(this))->PictureChanged(picture_.CacheKey());
}

}  // namespace platform
