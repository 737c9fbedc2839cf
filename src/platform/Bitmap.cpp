#include "platform/Bitmap.h"

#include <QImage>
#include <QPainter>
#include <cmath>

#include "platform/QtColors.h"

namespace platform {

namespace {
// 32 bits a pixel, the fourth byte unused; pictures with alpha are drawn over these.
constexpr QImage::Format kFormat = QImage::Format_RGB32;
}  // namespace

Bitmap::Bitmap() : image_(std::make_unique<QImage>()) {}

Bitmap::Bitmap(int width, int height)
    : image_(std::make_unique<QImage>(std::max(0, width), std::max(0, height), kFormat)) {
  if (image_->isNull() && width > 0 && height > 0) throw std::bad_alloc();
  image_->fill(Qt::black);
}

Bitmap::Bitmap(const QImage& image) : image_(std::make_unique<QImage>(image)) {}
Bitmap::Bitmap(const Bitmap& other) : image_(std::make_unique<QImage>(*other.image_)) {}
Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) *image_ = *other.image_;
  return *this;
}
Bitmap::Bitmap(Bitmap&& other) noexcept : image_(std::move(other.image_)) {
  other.image_ = std::make_unique<QImage>();
}
Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  std::swap(image_, other.image_);
  return *this;
}
Bitmap::~Bitmap() = default;

int Bitmap::Width() const { return image_->width(); }
int Bitmap::Height() const { return image_->height(); }

void Bitmap::SetSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == Width() && height == Height()) return;
  QImage next(width, height, image_->isNull() ? kFormat : image_->format());
  if (next.isNull() && width > 0 && height > 0) throw std::bad_alloc();
  next.fill(Qt::black);
  if (!image_->isNull() && width > 0 && height > 0) {
    QPainter p(&next);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, *image_);
  }
  *image_ = std::move(next);
}

void Bitmap::FillRect(const Rect& r, uint32_t color) {
  if (image_->isNull()) return;
  const QRect cut = QRect(r.left, r.top, r.width, r.height).intersected(image_->rect());
  if (cut.isEmpty()) return;
  const QColor c = ToQColor(color);
  if (cut == image_->rect()) {
    image_->fill(c);
    return;
  }
  QPainter p(image_.get());
  p.fillRect(cut, c);
}

void Bitmap::Draw(int x, int y, const Bitmap& src) {
  if (image_->isNull() || src.image_->isNull()) return;
  QPainter p(image_.get());
  p.drawImage(x, y, *src.image_);
}

void Bitmap::StretchDraw(const Rect& r, const Bitmap& src) {
  if (image_->isNull() || src.image_->isNull() || r.width <= 0 || r.height <= 0) return;
  QPainter p(image_.get());
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(QRect(r.left, r.top, r.width, r.height), *src.image_);
}

void Bitmap::StretchDrawZoomed(int zoom, const Rect& r, const Bitmap& src) {
  // 100 logical units are `zoom` pixels: the device rectangle is rounded as a
  // mapping mode rounds its points.
  auto map = [zoom](int v) {
    return static_cast<int>(std::floor(static_cast<double>(v) * zoom / 100.0 + 0.5));
  };
  const int left = map(r.left), top = map(r.top);
  StretchDraw({left, top, map(r.right()) - left, map(r.bottom()) - top}, src);
}

uint32_t Bitmap::Pixel(int x, int y) const {
  if (!image_->valid(x, y)) return 0;
  return FromQColor(QColor::fromRgb(image_->pixel(x, y)));
}

int64_t Bitmap::CacheKey() const { return image_->cacheKey(); }

const QImage& Bitmap::Image() const { return *image_; }
QImage& Bitmap::Image() { return *image_; }

}  // namespace platform
