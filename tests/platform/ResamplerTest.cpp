#include "platform/qt/Resampler.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Placement = Resampler::Placement;

// Gentle light and colour over the picture: smooth enough that interpolation
// conventions agree, varied enough that a shifted or mirrored mapping shows.
QImage Smooth(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w, v = (y + 0.5) / h;
      img.setPixel(x, y,
                   qRgb(static_cast<int>(40 + 170 * u), static_cast<int>(30 + 180 * v),
                        static_cast<int>(128 + 60 * std::sin(6.0 * u + 4.0 * v))));
    }
  return img;
}

// Fine texture: stripes and noise a reduction has to average, not sample.
QImage Textured(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & 0x3F);
      img.setPixel(x, y, qRgb((x % 3 == 0) ? 255 : 0, ((x + y) % 2) * 200 + noise, noise * 3));
    }
  return img;
}

// The largest difference of any channel between two pictures of one size.
int MaxDifference(const QImage& a, const QImage& b) {
  EXPECT_EQ(a.size(), b.size());
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                         static_cast<int>((q >> shift) & 0xFF)));
    }
  return worst;
}

Placement Fit(const QImage& source, double originX, double originY, int w, int h) {
  Placement p;
  p.originX = originX;
  p.originY = originY;
  p.scaleX = static_cast<double>(w) / source.width();
  p.scaleY = static_cast<double>(h) / source.height();
  return p;
}

struct ScaleCase {
  int sw, sh, tw, th;
  bool textured;  // reductions in both directions average any content alike
  int tolerance;
};

// The whole picture scaled as the toolkit's smooth scaling does it: area averages
// when reducing, interpolation when enlarging, every combination of the two axes,
// odd sizes and sides of one pixel.
TEST(Resampler, ScalesAsTheToolkitsSmoothScaling) {
  const ScaleCase cases[] = {
      {400, 300, 100, 75, true, 2},   // a quarter
      {400, 300, 200, 150, true, 2},  // a half
      {401, 299, 37, 23, true, 3},    // odd, far below 1:1
      {333, 217, 250, 190, true, 3},  // a little below 1:1
      {120, 90, 1, 1, true, 2},       // everything into one pixel
      {97, 1, 13, 1, true, 2},        // one row
      {1, 61, 1, 7, true, 2},         // one column
      {60, 40, 180, 120, false, 4},   // three times
      {37, 23, 401, 299, false, 4},   // odd, far above 1:1
      {300, 40, 100, 120, false, 4},  // narrower and higher
      {40, 300, 120, 100, false, 4},  // wider and lower
      {1, 1, 9, 5, false, 0},         // one pixel everywhere
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th);
    const QImage source = c.textured ? Textured(c.sw, c.sh) : Smooth(c.sw, c.sh);
    const QImage expected =
        source.scaled(c.tw, c.th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage got =
        Resampler::Render(source, Fit(source, 0, 0, c.tw, c.th), QRect(0, 0, c.tw, c.th));
    ASSERT_EQ(got.format(), source.format());
    EXPECT_LE(MaxDifference(got, expected), c.tolerance);
  }
}

// Any part rendered alone is exactly that part of the whole: paints of pieces of the
// window fit together without seams, at fractional offsets too.
TEST(Resampler, PartsAreCutsOfTheWhole) {
  const QImage source = Textured(211, 157);
  struct Case {
    double scale, originX, originY;
  };
  for (const Case& c : {Case{0.1, 3.5, -2.25}, Case{0.37, -10.75, 4}, Case{1, 0.5, 0.5},
                        Case{2.5, -40.2, -33.3}, Case{7, -900, -600}}) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale);
    Placement p;
    p.originX = c.originX;
    p.originY = c.originY;
    p.scaleX = p.scaleY = c.scale;
    const QRect whole(0, 0, 300, 200);
    const QImage all = Resampler::Render(source, p, whole);
    for (const QRect& part : {QRect(0, 0, 1, 1), QRect(17, 5, 1, 90), QRect(3, 150, 250, 1),
                              QRect(101, 77, 63, 41), QRect(299, 199, 1, 1)}) {
      SCOPED_TRACE(testing::Message()
                   << part.x() << "," << part.y() << " " << part.width() << "x" << part.height());
      EXPECT_EQ(MaxDifference(Resampler::Render(source, p, part), all.copy(part)), 0);
    }
  }
}

// A part far below 1:1, large enough to be shared out over threads, equals the same
// part made on one thread, and the whole reduction agrees with the toolkit's.
TEST(Resampler, LargeReductionsMatchAcrossBands) {
  const QImage source = Textured(1601, 1203);
  const QImage reduced = Resampler::Reduce(source, 400, 300);
  EXPECT_LE(MaxDifference(reduced,
                          source.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
            3);
  const Placement p = Fit(source, 0, 0, 400, 300);
  for (int row = 0; row < 300; row += 37)
    EXPECT_EQ(MaxDifference(Resampler::Render(source, p, QRect(0, row, 400, 1)),
                            reduced.copy(0, row, 400, 1)),
              0)
        << "row " << row;
}

// The exact average (or interpolation) along one axis, in double: for each target
// pixel, the source pixels it reads and their weights.
std::vector<std::vector<std::pair<int, double>>> ExactTaps(int n, double origin, double scale,
                                                           int size) {
  std::vector<std::vector<std::pair<int, double>>> taps(n);
  for (int i = 0; i < n; ++i) {
    if (scale < 1) {
      const double a = std::clamp((i - origin) / scale, 0.0, double(size));
      const double b = std::clamp((i + 1 - origin) / scale, 0.0, double(size));
      if (b - a < 1e-9) {
        taps[i].push_back({std::clamp(int(a), 0, size - 1), 1.0});
        continue;
      }
      for (int s = 0; s < size; ++s) {
        const double cover = std::min(b, s + 1.0) - std::max(a, double(s));
        if (cover > 0) taps[i].push_back({s, cover / (b - a)});
      }
    } else {
      const double c = std::clamp((i + 0.5 - origin) / scale - 0.5, 0.0, double(size - 1));
      const int s = int(std::floor(c));
      taps[i].push_back({s, 1 - (c - s)});
      if (s + 1 < size) taps[i].push_back({s + 1, c - s});
    }
  }
  return taps;
}

QImage ExactRender(const QImage& source, const Placement& p, int w, int h) {
  const auto across = ExactTaps(w, p.originX, p.scaleX, source.width());
  const auto down = ExactTaps(h, p.originY, p.scaleY, source.height());
  QImage out(w, h, source.format());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v[4] = {0, 0, 0, 0};
      for (const auto& [sy, wy] : down[y])
        for (const auto& [sx, wx] : across[x]) {
          const QRgb px = reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx];
          for (int ch = 0; ch < 4; ++ch) v[ch] += wy * wx * ((px >> (8 * ch)) & 0xFF);
        }
      uint32_t word = 0;
      const int alpha = std::clamp(int(std::lrint(v[3])), 0, 255);
      for (int ch = 0; ch < 4; ++ch)
        word |= uint32_t(std::min(std::clamp(int(std::lrint(v[ch])), 0, 255), alpha)) << (8 * ch);
      reinterpret_cast<QRgb*>(out.scanLine(y))[x] = word;
    }
  return out;
}

// Noise over every level with alpha falling across it, premultiplied.
QImage NoisyPremultiplied(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  uint32_t seed = 777;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int a = std::clamp(255 - 255 * x / std::max(1, w - 1) + int(seed >> 29), 0, 255);
      const auto level = [&](int shift) { return int((seed >> shift) & 0xFF) * a / 255; };
      img.setPixel(x, y, qRgba(level(8), level(16), level(20), a));
    }
  return img;
}

// The fixed-point weights stay within one level a channel of the exact average, over
// reductions of few and of many taps, enlargements, mixed axes and fractional origins,
// both the plain and the processor's wide row sums, which agree to the bit.
TEST(Resampler, FixedPointIsWithinALevelOfTheExactAverage) {
  struct Case {
    int sw, sh;
    double scaleX, scaleY, originX, originY;
    int tw, th;
  };
  const Case cases[] = {
      {400, 300, 0.5, 0.5, 0, 0, 200, 150},         // half
      {401, 299, 0.25, 0.25, 0, 0, 100, 75},        // quarter, odd sides
      {333, 217, 0.77, 0.77, -0.3, 0.6, 256, 167},  // a little below 1:1
      {640, 480, 0.3, 0.3, 0.25, 0.75, 192, 144},   // a picture shrunk into the panel
      {997, 203, 0.03, 0.11, 0, 0, 30, 22},         // many taps across
      {150, 120, 1.6, 2.5, -3.5, -1.25, 240, 300},  // enlarged
      {37, 23, 7.3, 7.3, 0, 0, 270, 168},           // far enlarged
      {300, 40, 0.33, 3, 0, 0, 99, 120},            // narrower and higher
      {19, 301, 4.1, 0.2, 0.5, 0, 77, 60},          // wider and lower, rows under 16 bytes
  };
  for (const Case& c : cases) {
    for (const bool premultiplied : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " by " << c.scaleX << "x"
                                      << c.scaleY << (premultiplied ? " premultiplied" : ""));
      const QImage source = premultiplied ? NoisyPremultiplied(c.sw, c.sh) : Textured(c.sw, c.sh);
      Placement p;
      p.originX = c.originX, p.originY = c.originY;
      p.scaleX = c.scaleX, p.scaleY = c.scaleY;
      const QImage exact = ExactRender(source, p, c.tw, c.th);
      const QImage plain = Resampler::Render(source, p, QRect(0, 0, c.tw, c.th), true);
      const QImage wide = Resampler::Render(source, p, QRect(0, 0, c.tw, c.th));
      EXPECT_LE(MaxDifference(plain, exact), 1);
      EXPECT_EQ(MaxDifference(wide, plain), 0);
    }
  }
}

// Whole source pixels onto whole target pixels: the pixels themselves.
TEST(Resampler, OneToOneCopies) {
  const QImage source = Textured(50, 40);
  Placement p;
  p.originX = -7;
  p.originY = 3;
  EXPECT_TRUE(Resampler::OneToOne(p));
  const QImage got = Resampler::Render(source, p, QRect(0, 3, 43, 40));
  EXPECT_EQ(MaxDifference(got, source.copy(7, 0, 43, 40)), 0);
  p.originX = -7.5;
  EXPECT_FALSE(Resampler::OneToOne(p));
  p.originX = -7;
  p.scaleY = 1.01;
  EXPECT_FALSE(Resampler::OneToOne(p));
}

// Premultiplied pictures keep valid pixels: colour never above alpha, clear stays
// clear, opaque stays opaque.
TEST(Resampler, PremultipliedPixelsStayValid) {
  QImage source(64, 48, QImage::Format_ARGB32_Premultiplied);
  source.fill(Qt::transparent);
  {
    QPainter painter(&source);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(250, 20, 200, 255));
    painter.drawEllipse(QRectF(5.5, 4.5, 40, 30));
    painter.fillRect(QRect(48, 0, 16, 48), QColor(10, 255, 90, 255));
  }
  for (const double scale : {0.13, 0.5, 0.77, 1.6, 5.0}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    Placement p;
    p.scaleX = p.scaleY = scale;
    const QRect part(0, 0, static_cast<int>(64 * scale), static_cast<int>(48 * scale));
    const QImage got = Resampler::Render(source, p, part);
    ASSERT_EQ(got.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) {
        const QRgb px = got.pixel(x, y);
        ASSERT_LE(std::max({qRed(px), qGreen(px), qBlue(px)}), qAlpha(px)) << x << "," << y;
      }
    EXPECT_EQ(qAlpha(got.pixel(0, part.height() - 1)), 0);   // clear corner
    EXPECT_EQ(qAlpha(got.pixel(part.width() - 1, 0)), 255);  // opaque band
  }
}

}  // namespace
}  // namespace platform
