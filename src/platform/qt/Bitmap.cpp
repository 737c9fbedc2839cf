#include "platform/Bitmap.h"
#include "platform/qt/Backend.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/qt/QtColors.h"

namespace platform {

namespace {
// 32 bits a pixel, the fourth byte unused; pictures with alpha are drawn over these.
constexpr QImage::Format kFormat = QImage::Format_RGB32;
constexpr QRgb kBlack = 0xFF000000u;

struct Fill {
  QRect rect;
  QRgb color;
};
}  // namespace

// While `pending`, the picture is `base` at the top-left of a width x height canvas
// (or, with a `stretch` rectangle, the base stretched into it), black beyond the
// part that still counts, with `fills` painted over it in order.
struct Bitmap::State {
  mutable QImage image;  // the pixels, or the base while pending
  int width = 0, height = 0;
  int keptWidth = 0, keptHeight = 0;  // the part of the base that still counts
  QRect stretch;                      // null: the base at its own size
  mutable bool pending = false;
  mutable std::vector<Fill> fills;
};

Bitmap::Bitmap() : s_(std::make_unique<State>()) {}

Bitmap::Bitmap(int width, int height) : s_(std::make_unique<State>()) {
  s_->width = std::max(0, width);
  s_->height = std::max(0, height);
  s_->pending = true;  // black, made when looked at
}

Bitmap Bitmap::Backend::From(const QImage& image) {
  Bitmap b;
  b.s_->image = image;
  b.s_->width = image.width();
  b.s_->height = image.height();
  return b;
}
Bitmap Bitmap::Backend::StretchedFrom(const QImage& source, int width, int height) {
  Bitmap b(width, height);
  State& s = *b.s_;
  s.image = source;
  s.keptWidth = s.width;
  s.keptHeight = s.height;
  s.stretch = QRect(0, 0, s.width, s.height);
  return b;
}
Bitmap Bitmap::Backend::From(QImage&& image) {
  Bitmap b;
  b.s_->width = image.width();
  b.s_->height = image.height();
  b.s_->image = std::move(image);
  return b;
}
Bitmap::Bitmap(const Bitmap& other) : s_(std::make_unique<State>(*other.s_)) {}
Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) *s_ = *other.s_;
  return *this;
}
Bitmap::Bitmap(Bitmap&& other) noexcept : s_(std::move(other.s_)) {
  other.s_ = std::make_unique<State>();
}
Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  std::swap(s_, other.s_);
  return *this;
}
Bitmap::~Bitmap() = default;

int Bitmap::Width() const {
  return s_->width;
}
int Bitmap::Height() const {
  return s_->height;
}

void Bitmap::Realize() const {
  State& s = *s_;
  if (!s.pending) return;
  // A fill over the whole canvas hides everything before it.
  size_t first = 0;
  const QRect all(0, 0, s.width, s.height);
  for (size_t i = 0; i < s.fills.size(); ++i)
    if (s.fills[i].rect.contains(all)) first = i + 1;
  const bool covered = first > 0;
  QImage out(s.width, s.height, kFormat);
  if (out.isNull() && s.width > 0 && s.height > 0) throw std::bad_alloc();
  if (covered) {
    out.fill(s.fills[first - 1].color);
  } else if (!s.stretch.isNull()) {
    out.fill(kBlack);
    QPainter p(&out);
    p.setClipRect(QRect(0, 0, s.keptWidth, s.keptHeight));
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(s.stretch, s.image);
  } else {
    const QImage& base = s.image;
    const int w = std::min({base.width(), s.width, s.keptWidth});
    const int h = std::min({base.height(), s.height, s.keptHeight});
    if (w > 0 && h > 0 && base.format() == kFormat) {
      for (int y = 0; y < h; ++y) {
        std::memcpy(out.scanLine(y), base.constScanLine(y), static_cast<size_t>(w) * 4);
        if (w < s.width)
          std::fill_n(reinterpret_cast<QRgb*>(out.scanLine(y)) + w, s.width - w, kBlack);
      }
      for (int y = h; y < s.height; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(out.scanLine(y)), s.width, kBlack);
    } else {
      out.fill(kBlack);
      if (w > 0 && h > 0) {
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, base, 0, 0, w, h);
      }
    }
  }
  for (size_t i = covered ? first : 0; i < s.fills.size(); ++i) {
    const Fill& f = s.fills[i];
    for (int y = f.rect.top(); y <= f.rect.bottom(); ++y)
      std::fill_n(reinterpret_cast<QRgb*>(out.scanLine(y)) + f.rect.left(), f.rect.width(),
                  f.color);
  }
  s.image = std::move(out);
  s.stretch = QRect();
  s.fills.clear();
  s.pending = false;
}

void Bitmap::SetSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == s_->width && height == s_->height) return;
  // The content stays where it fits; fills are cut when the pixels are made.
  if (!s_->pending) {
    s_->keptWidth = s_->image.width();
    s_->keptHeight = s_->image.height();
  }
  s_->keptWidth = std::min(s_->keptWidth, width);
  s_->keptHeight = std::min(s_->keptHeight, height);
  s_->pending = true;
  s_->width = width;
  s_->height = height;
  const QRect all(0, 0, width, height);
  for (Fill& f : s_->fills) f.rect = f.rect.intersected(all);
}

void Bitmap::FillRect(const Rect& r, uint32_t color) {
  const QRect cut =
      QRect(r.left, r.top, r.width, r.height).intersected(QRect(0, 0, Width(), Height()));
  if (cut.isEmpty()) return;
  const QRgb c = ToQColor(color).rgb();
  State& s = *s_;
  if (cut == QRect(0, 0, Width(), Height())) {
    // Nothing before it shows any more: forget it, pixels and all.
    s.image = QImage();
    s.stretch = QRect();
    s.fills.assign(1, Fill{cut, c});
    s.pending = true;
    return;
  }
  if (s.image.format() != kFormat && !s.pending) {
    QPainter p(&s.image);
    p.fillRect(cut, QColor::fromRgb(c));
    return;
  }
  if (s.pending || !s.image.isDetached()) {
    if (!s.pending) {
      s.keptWidth = s.image.width();
      s.keptHeight = s.image.height();
    }
    s.pending = true;  // shared pixels are copied only if someone looks
    s.fills.push_back({cut, c});
    return;
  }
  for (int y = cut.top(); y <= cut.bottom(); ++y)
    std::fill_n(reinterpret_cast<QRgb*>(s.image.scanLine(y)) + cut.left(), cut.width(), c);
}

namespace {

// A source still stretched over its whole canvas from smaller pixels: those pixels, so
// that drawing it neither makes nor keeps the canvas-sized ones.
bool StretchedWhole(const Bitmap& src, QImage* pixels) {
  QRect into;
  return Bitmap::Backend::Stretched(src, pixels, &into) &&
         into == QRect(0, 0, src.Width(), src.Height());
}

}  // namespace

void Bitmap::Draw(int x, int y, const Bitmap& src) {
  if (Empty() || src.Empty()) return;
  QImage pixels;
  if (StretchedWhole(src, &pixels)) return StretchDraw({x, y, src.Width(), src.Height()}, src);
  QPainter p(&qt::ImageOf(*this));
  p.drawImage(x, y, qt::ImageOf(src));
}

void Bitmap::StretchDraw(const Rect& r, const Bitmap& src) {
  if (Empty() || src.Empty() || r.width <= 0 || r.height <= 0) return;
  QImage stretched;
  const QImage& from = StretchedWhole(src, &stretched) ? stretched : qt::ImageOf(src);
  const QRect into(r.left, r.top, r.width, r.height);
  State& s = *s_;
  if (from.format() == kFormat && into.contains(QRect(0, 0, s.width, s.height))) {
    // An opaque source over the whole canvas hides everything before it: its pixels
    // are shared and the stretch waits until someone looks at the result. Painted
    // pictures resample just the part they show straight from the source.
    const QImage shared = from;  // src may be this bitmap
    s.image = shared;
    s.fills.clear();
    s.keptWidth = s.width;
    s.keptHeight = s.height;
    if (into == QRect(0, 0, s.width, s.height) && shared.size() == into.size()) {
      s.stretch = QRect();  // at its own size the stretch is the source itself
      s.pending = false;
    } else {
      s.stretch = into;
      s.pending = true;
    }
    return;
  }
  QPainter p(&qt::ImageOf(*this));
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(QRect(r.left, r.top, r.width, r.height), from);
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
  const State& s = *s_;
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  if (s.pending) {
    // Read through what is still to be made: the last fill there, else the base.
    for (auto f = s.fills.rbegin(); f != s.fills.rend(); ++f)
      if (f->rect.contains(x, y)) return FromQColor(QColor::fromRgb(f->color));
    if (x >= s.keptWidth || y >= s.keptHeight) return 0;
    if (!s.stretch.isNull())
      Realize();  // stretched pixels are made as drawing makes them
    else if (!s.image.valid(x, y))
      return 0;
  }
  return FromQColor(QColor::fromRgb(s.image.pixel(x, y)));
}

int64_t Bitmap::CacheKey() const {
  return s_->pending ? 0 : s_->image.cacheKey();
}

bool Bitmap::UniformColor(uint32_t* color) const {
  const State& s = *s_;
  if (!s.pending || s.fills.size() != 1 ||
      !s.fills[0].rect.contains(QRect(0, 0, s.width, s.height)))
    return false;
  *color = FromQColor(QColor::fromRgb(s.fills[0].color));
  return true;
}

bool Bitmap::Backend::Stretched(const Bitmap& b, QImage* source, QRect* into) {
  const State& s = *b.s_;
  if (!s.pending || s.stretch.isNull() || !s.fills.empty() || s.keptWidth < s.width ||
      s.keptHeight < s.height)
    return false;
  *source = s.image;
  *into = s.stretch;
  return true;
}

const QImage& Bitmap::Backend::Image(const Bitmap& b) {
  b.Realize();
  return b.s_->image;
}
QImage& Bitmap::Backend::Image(Bitmap& b) {
  b.Realize();
  return b.s_->image;
}

}  // namespace platform
