#include "BenchPictures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace bench {

namespace {

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
               seed * 0xcb1ab31fu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

float Smooth(float t) {
  return t * t * (3.0f - 2.0f * t);
}

float SmoothStep(float a, float b, float x) {
  return Smooth(std::clamp((x - a) / (b - a), 0.0f, 1.0f));
}

// Smoothly interpolated lattice values in [0, 1), one lattice cell a unit.
float ValueNoise(float x, float y, uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = Smooth(x - fx), ty = Smooth(y - fy);
  auto at = [seed](int i, int j) { return Hash(i, j, seed) * (1.0f / 4294967296.0f); };
  const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
  const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
  return top + (bottom - top) * ty;
}

// Octaves of value noise from `cell` pixels down; about [0, 1).
float Fractal(float x, float y, float cell, int octaves, uint32_t seed) {
  float sum = 0, amplitude = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * ValueNoise(x / cell, y / cell, seed + o);
    norm += amplitude;
    amplitude *= 0.5f;
    cell *= 0.5f;
  }
  return sum / norm;
}

struct Disc {
  float x, y, radius, r, g, b, opacity;
};

std::vector<Disc> Discs(int w, int h) {
  std::vector<Disc> discs;
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) * (1.0f / 16777216.0f);
  };
  for (int i = 0; i < 14; ++i)
    discs.push_back({next() * w, next() * h, 150 + next() * 750, 40 + next() * 200,
                     40 + next() * 200, 40 + next() * 200, 0.5f + next() * 0.5f});
  return discs;
}

void PaintRows(QImage& image, const std::vector<Disc>& discs, int y0, int y1) {
  const int w = image.width(), h = image.height();
  // The soft transparent region: an ellipse fading from clear in its middle.
  const float cx = 0.72f * w, cy = 0.3f * h, rx = 0.15f * w, ry = 0.15f * h;
  for (int y = y0; y < y1; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const float v = static_cast<float>(y) / h;
    const float ground = SmoothStep(0.55f, 0.65f, v);
    for (int x = 0; x < w; ++x) {
      const float u = static_cast<float>(x) / w;
      // Light: sky to ground, varying slowly across the frame.
      const float light = 0.8f + 0.35f * Fractal(x, y, 1500, 2, 7);
      float r = (90 + 140 * v) * light, g = (140 + 60 * v) * light, b = (210 - 50 * v) * light;
      r += 20 * std::sin(6.2832f * (u * 1.3f + v * 0.4f));
      for (const Disc& d : discs) {
        const float dx = x - d.x, dy = y - d.y;
        const float dist2 = dx * dx + dy * dy;
        const float outer = d.radius + 2;
        if (dist2 > outer * outer) continue;
        const float dist = std::sqrt(dist2);
        // Anti-aliased over a few pixels, shaded towards the middle.
        const float cover = std::clamp((d.radius - dist) / 2.5f + 0.5f, 0.0f, 1.0f) * d.opacity;
        const float shade = 0.7f + 0.3f * (1 - dist / d.radius);
        r += (d.r * shade - r) * cover;
        g += (d.g * shade - g) * cover;
        b += (d.b * shade - b) * cover;
      }
      // Fine texture, strong in the ground, faint elsewhere.
      const float t = Fractal(x, y, 64, 4, 21) - 0.5f;
      const float amount = 10 + 60 * ground;
      r += t * amount;
      g += t * amount * 1.1f;
      b += t * amount * 0.8f;
      // Sensor noise: a few levels per channel.
      const uint32_t n = Hash(x, y, 99);
      r += static_cast<int>(n % 5) - 2;
      g += static_cast<int>((n >> 8) % 5) - 2;
      b += static_cast<int>((n >> 16) % 5) - 2;
      const float ex = (x - cx) / rx, ey = (y - cy) / ry;
      const float alpha = 255 * SmoothStep(0.2f, 1.0f, ex * ex + ey * ey);
      auto channel = [](float c) { return std::clamp(static_cast<int>(c + 0.5f), 0, 255); };
      line[x] = qRgba(channel(r), channel(g), channel(b), channel(alpha));
    }
  }
}

QString PicturesDir() {
  const QString dir = QStringLiteral(IMAGEVCL_BENCH_PICTURES);
  QDir().mkpath(dir);
  return dir;
}

// Written under another name first, so a program stopped halfway leaves no half file.
bool Save(const QImage& image, const QString& path) {
  const QString part = path + QStringLiteral(".part");
  QImageWriter writer(part, "png");
  if (!writer.write(image)) return false;
  QFile::remove(path);
  return QFile::rename(part, path);
}

std::string Made(const QString& path, QImage (*make)()) {
  if (!QFileInfo::exists(path)) {
    std::fprintf(stderr, "making %s\n", qPrintable(path));
    if (!Save(make(), path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      std::exit(1);
    }
  }
  return path.toStdString();
}

QImage MakePhoto(int width, int height, QImage::Format format) {
  QImage image(width, height, format);
  const std::vector<Disc> discs = Discs(width, height);
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i)
    workers.emplace_back(
        [&, i] { PaintRows(image, discs, height * i / threads, height * (i + 1) / threads); });
  for (auto& t : workers) t.join();
  return image;
}

QImage MakeBig() {
  return MakePhoto(kBigWidth, kBigHeight, QImage::Format_ARGB32);
}

// The same scene without alpha (RGB32 is written as an RGB PNG).
QImage MakeRgb() {
  return MakePhoto(kRgbWidth, kRgbHeight, QImage::Format_RGB32);
}

QImage MakeFlat() {
  QImage image(kFlatWidth, kFlatHeight, QImage::Format_RGB32);
  image.fill(QColor(236, 236, 236));
  QPainter p(&image);
  uint32_t state = 777;
  auto next = [&state](int n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
  };
  QLinearGradient bar(0, 0, 0, 90);
  bar.setColorAt(0, QColor(70, 110, 170));
  bar.setColorAt(1, QColor(40, 70, 120));
  p.fillRect(0, 0, kFlatWidth, 90, bar);
  for (int w = 0; w < 9; ++w) {
    const QRect window(60 + next(2400), 140 + next(1200), 700 + next(900), 400 + next(500));
    p.fillRect(window, Qt::white);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(window);
    p.fillRect(window.x(), window.y(), window.width(), 36, QColor(210, 215, 225));
    // Lines of "words": short dark runs with gaps, as text looks to a compressor.
    for (int y = window.y() + 60; y < window.bottom() - 20; y += 26)
      for (int x = window.x() + 20; x < window.right() - 60;) {
        const int word = 20 + next(90);
        p.fillRect(x, y, word, 3 + next(9), QColor(30 + next(40), 30 + next(40), 40 + next(40)));
        x += word + 12 + next(10);
      }
  }
  return image;
}

QImage MakeTiny() {
  QImage image(16, 16, QImage::Format_ARGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) image.setPixel(x, y, qRgba(x * 16, y * 16, 128, 255 - x * 8));
  return image;
}

}  // namespace

std::string BigPicturePath() {
  return Made(PicturesDir() + QStringLiteral("/photo_6000x4000.png"), &MakeBig);
}

std::string RgbPicturePath() {
  return Made(PicturesDir() + QStringLiteral("/photo_5120x2880_rgb.png"), &MakeRgb);
}

std::string FlatPicturePath() {
  return Made(PicturesDir() + QStringLiteral("/flat_3840x2160_rgb.png"), &MakeFlat);
}

std::string TinyPicturePath() {
  return Made(PicturesDir() + QStringLiteral("/tiny_16x16.png"), &MakeTiny);
}

std::shared_ptr<void> MakeQtApplication(int& argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* name :
       {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
    qunsetenv(name);
  return std::make_shared<QApplication>(argc, argv);
}

}  // namespace bench
