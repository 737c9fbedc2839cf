#include "platform/ImageControl.h"
#include "platform/qt/Backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using platform::Align;
using platform::Bitmap;
using platform::ImageControl;
using platform::Rect;
using platform::WinControl;

// Colours as the platform takes them: 0x00BBGGRR.
constexpr uint32_t kGrey = 0x808080;  // the panel behind the picture
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kYellow = 0x00FFFF;

auto Tie(const Rect& r) {
  return std::tuple{r.left, r.top, r.width, r.height};
}

// A picture of one colour inside a 1-pixel frame of another.
Bitmap Framed(int w, int h, uint32_t frame = kBlue, uint32_t fill = kRed) {
  Bitmap b(w, h);
  b.FillRect({0, 0, w, h}, frame);
  b.FillRect({1, 1, w - 2, h - 2}, fill);
  return b;
}

uint32_t At(const QImage& img, int x, int y) {
  const QRgb p = img.pixel(x, y);
  return static_cast<uint32_t>(qRed(p)) | static_cast<uint32_t>(qGreen(p)) << 8 |
         static_cast<uint32_t>(qBlue(p)) << 16;
}

int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return d;
}

// Smooth scaling blends neighbours: a scaled pixel is judged by which colour it is nearer.
bool NearerTo(uint32_t pixel, uint32_t a, uint32_t b) {
  return Distance(pixel, a) < Distance(pixel, b);
}

class ImageControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    panel_ = std::make_unique<WinControl>(nullptr);
    panel_->SetBounds(0, 0, 747, 390);
    panel_->SetColor(kGrey);
    image_ = new ImageControl(panel_.get());
    image_->SetAlign(Align::Client);
    platform::qt::WidgetOf(panel_)->show();
  }

  QImage Grab() { return platform::qt::WidgetOf(panel_)->grab().toImage(); }

  void Flags(bool stretch, bool proportional, bool center) {
    image_->SetStretch(stretch);
    image_->SetProportional(proportional);
    image_->SetCenter(center);
  }

  std::unique_ptr<WinControl> panel_;
  ImageControl* image_ = nullptr;  // owned by the panel
};

struct DestCase {
  int pw, ph, cw, ch;
  bool stretch, proportional, center;
  Rect expected;
};

TEST(ImageControlDestRect, FollowsTheDisplayRules) {
  const DestCase cases[] = {
      // Stretched proportionally, higher than wide: the height fills, w = (int)(390 * a).
      {255, 350, 747, 390, true, true, true, {231, 0, 284, 390}},
      // Proportional alone leaves a picture that fits at its own size.
      {255, 350, 747, 390, false, true, true, {246, 20, 255, 350}},
      // Proportional shrinks one that does not fit.
      {382, 525, 747, 390, false, true, true, {232, 0, 283, 390}},
      // Wider than high: the width fills, h = (int)(cw / a).
      {1000, 500, 747, 390, false, true, false, {0, 0, 747, 373}},
      {100, 50, 747, 390, true, true, false, {0, 0, 747, 373}},
      // Wider than high, but then too high: the height fills instead.
      {800, 700, 747, 390, true, true, true, {151, 0, 445, 390}},
      // Higher than wide, but then too wide: the width fills instead.
      {300, 400, 100, 390, true, true, true, {0, 128, 100, 133}},
      // A square counts as higher than wide.
      {400, 400, 747, 390, false, true, true, {178, 0, 390, 390}},
      // Stretching without proportion takes the whole area; so does a side of 0.
      {255, 350, 747, 390, true, false, false, {0, 0, 747, 390}},
      {255, 350, 747, 390, true, false, true, {0, 0, 747, 390}},
      {0, 350, 747, 390, true, true, true, {0, 0, 747, 390}},
      {800, 0, 747, 390, false, true, false, {0, 0, 747, 390}},
      // A side of 0 that fits is drawn at its own (empty) size.
      {255, 0, 747, 390, false, true, true, {246, 195, 255, 0}},
      // Own size, not centred: at the top-left corner even when larger.
      {1000, 500, 747, 390, false, false, false, {0, 0, 1000, 500}},
      // Centred larger pictures are cut on both sides; the halves truncate toward zero.
      {382, 525, 747, 390, false, false, true, {182, -67, 382, 525}},
      {1000, 500, 747, 390, false, false, true, {-126, -55, 1000, 500}},
  };
  for (const DestCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.pw << "x" << c.ph << " in " << c.cw << "x" << c.ch << " stretch " << c.stretch
                 << " proportional " << c.proportional << " center " << c.center);
    EXPECT_EQ(
        Tie(ImageControl::DestRect(c.pw, c.ph, c.cw, c.ch, c.stretch, c.proportional, c.center)),
        Tie(c.expected));
  }
}

struct ShownCase {
  int pw, ph;
  bool stretch, proportional, center;
  Rect expected;  // wholly inside the 747 x 390 panel
};

// The picture lands on the screen where DestRect says: its frame just inside the
// rectangle, the panel just outside, the fill in the middle.
TEST_F(ImageControlTest, PictureIsDrawnInItsDestinationRectangle) {
  const ShownCase cases[] = {
      {255, 350, true, true, true, {231, 0, 284, 390}},    // scaled up
      {255, 350, false, true, true, {246, 20, 255, 350}},  // own size, centred
      {255, 350, false, false, false, {0, 0, 255, 350}},   // own size, top-left
      {1000, 500, false, true, false, {0, 0, 747, 373}},   // scaled down
      {800, 700, true, true, true, {151, 0, 445, 390}},    // scaled down, centred
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.pw << "x" << c.ph << " stretch " << c.stretch << " proportional "
                 << c.proportional << " center " << c.center);
    Flags(c.stretch, c.proportional, c.center);
    image_->SetPicture(Framed(c.pw, c.ph));
    ASSERT_EQ(Tie(image_->DestRect()), Tie(c.expected));
    const QImage img = Grab();
    const Rect& r = c.expected;
    const int l = r.left, t = r.top, rt = r.right() - 1, b = r.bottom() - 1;
    for (auto [x, y] : {std::pair{l, t}, {rt, t}, {l, b}, {rt, b}}) {
      SCOPED_TRACE(testing::Message() << "inside at " << x << "," << y);
      EXPECT_TRUE(NearerTo(At(img, x, y), kBlue, kRed)) << std::hex << At(img, x, y);
    }
    for (auto [x, y] : {std::pair{l - 1, t}, {l, t - 1}, {rt + 1, b}, {rt, b + 1}}) {
      if (x < 0 || y < 0 || x >= 747 || y >= 390) continue;
      SCOPED_TRACE(testing::Message() << "outside at " << x << "," << y);
      EXPECT_EQ(At(img, x, y), kGrey);
    }
    EXPECT_LE(Distance(At(img, l + r.width / 2, t + r.height / 2), kRed), 6);
  }
}

// Centred and larger than the control: cut equally, the frame gone at top and bottom.
TEST_F(ImageControlTest, LargerCentredPictureIsCutOnBothSides) {
  Flags(false, false, true);
  image_->SetPicture(Framed(382, 525));
  const QImage img = Grab();
  EXPECT_EQ(At(img, 181, 0), kGrey);
  EXPECT_EQ(At(img, 182, 0), kBlue);  // left frame
  EXPECT_EQ(At(img, 183, 0), kRed);   // row 67: the top frame is cut away
  EXPECT_EQ(At(img, 183, 389), kRed);
  EXPECT_EQ(At(img, 563, 389), kBlue);  // right frame
  EXPECT_EQ(At(img, 564, 389), kGrey);
}

// The colour of the bottom-left pixel lets the panel through, scaled or not.
TEST_F(ImageControlTest, TransparentColourShowsTheParent) {
  Bitmap pic(40, 30);
  pic.FillRect({0, 0, 40, 30}, kGreen);
  pic.FillRect({10, 10, 20, 10}, kRed);
  pic.FillRect({0, 0, 1, 1}, kBlue);  // a corner of another colour stays
  image_->SetPicture(pic);
  struct Case {
    bool stretch;
    int greenX, greenY, redX, redY, blueX, blueY;
  };
  for (const Case& c : {Case{false, 5, 25, 20, 15, 0, 0}, Case{true, 100, 300, 373, 195, 5, 5}}) {
    SCOPED_TRACE(c.stretch ? "stretched" : "own size");
    image_->SetStretch(c.stretch);
    image_->SetTransparent(true);
    QImage img = Grab();
    EXPECT_EQ(At(img, c.greenX, c.greenY), kGrey);
    EXPECT_EQ(At(img, 0, image_->DestRect().bottom() - 1), kGrey);
    EXPECT_EQ(At(img, c.redX, c.redY), kRed);
    EXPECT_EQ(At(img, c.blueX, c.blueY), kBlue);
    image_->SetTransparent(false);
    img = Grab();
    EXPECT_EQ(At(img, c.greenX, c.greenY), kGreen);
  }
}

// Drawing on the picture and telling the control shows the new pixels, whichever kept
// version of the picture is in use.
TEST_F(ImageControlTest, PictureChangedShowsWhatWasDrawn) {
  for (const bool stretch : {false, true})
    for (const bool transparent : {false, true}) {
      SCOPED_TRACE(testing::Message() << "stretch " << stretch << " transparent " << transparent);
      image_->SetStretch(stretch);
      image_->SetTransparent(transparent);
      image_->SetPicture(Framed(255, 350));
      const Rect r = image_->DestRect();
      const int cx = r.left + r.width / 2, cy = r.top + r.height / 2;
      EXPECT_LE(Distance(At(Grab(), cx, cy), kRed), 6);
      image_->Picture().FillRect({1, 1, 253, 348}, kYellow);
      image_->PictureChanged();
      EXPECT_LE(Distance(At(Grab(), cx, cy), kYellow), 6);
      // Another picture of the same size replaces it too.
      image_->SetPicture(Framed(255, 350, kBlue, kGreen));
      EXPECT_LE(Distance(At(Grab(), cx, cy), kGreen), 6);
    }
}

// A new control size scales the picture again.
TEST_F(ImageControlTest, ResizedControlScalesAgain) {
  Flags(true, true, true);
  image_->SetPicture(Framed(255, 350));
  Grab();
  panel_->SetBounds(0, 0, 400, 300);
  ASSERT_EQ(Tie(image_->DestRect()), Tie(Rect{91, 0, 218, 300}));
  const QImage img = Grab();
  EXPECT_EQ(At(img, 90, 150), kGrey);
  EXPECT_TRUE(NearerTo(At(img, 91, 150), kBlue, kRed));
  EXPECT_TRUE(NearerTo(At(img, 308, 150), kBlue, kRed));
  EXPECT_EQ(At(img, 309, 150), kGrey);
}

TEST_F(ImageControlTest, AutoSizeGivesThePictureSizeUnderNoAlignment) {
  image_->SetAlign(Align::None);
  image_->SetBounds(10, 20, 100, 100);
  image_->SetPicture(Framed(255, 350));
  EXPECT_EQ(Tie(image_->Bounds()), Tie(Rect{10, 20, 100, 100}));  // off: untouched
  image_->SetAutoSize(true);
  EXPECT_EQ(Tie(image_->Bounds()), Tie(Rect{10, 20, 255, 350}));

  struct Change {
    const char* name;
    std::function<void(ImageControl&)> apply;
    int w, h;
  };
  const Change changes[] = {
      {"stretch", [](ImageControl& c) { c.SetStretch(true); }, 255, 350},
      {"proportional", [](ImageControl& c) { c.SetProportional(true); }, 255, 350},
      {"center", [](ImageControl& c) { c.SetCenter(true); }, 255, 350},
      {"transparent", [](ImageControl& c) { c.SetTransparent(true); }, 255, 350},
      {"picture changed", [](ImageControl& c) { c.PictureChanged(); }, 255, 350},
      {"new picture", [](ImageControl& c) { c.SetPicture(Framed(40, 30)); }, 40, 30},
      {"empty picture", [](ImageControl& c) { c.SetPicture(Bitmap()); }, 100, 100},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    image_->SetBounds(10, 20, 100, 100);
    change.apply(*image_);
    EXPECT_EQ(Tie(image_->Bounds()), Tie(Rect{10, 20, change.w, change.h}));
  }

  image_->SetAutoSize(false);
  image_->SetPicture(Framed(60, 50));
  EXPECT_EQ(Tie(image_->Bounds()), Tie(Rect{10, 20, 100, 100}));
}

// Under Client the panel decides; the size given meanwhile comes back with None.
TEST_F(ImageControlTest, AutoSizeUnderClientIsTakenBackWithNoAlignment) {
  image_->SetPicture(Framed(255, 350));
  image_->SetAutoSize(true);
  EXPECT_EQ(Tie(image_->Bounds()), Tie(Rect{0, 0, 747, 390}));
  image_->SetAlign(Align::None);
  EXPECT_EQ(Tie(image_->Bounds()), Tie(Rect{0, 0, 255, 350}));
  const QImage img = Grab();
  EXPECT_EQ(At(img, 254, 349), kBlue);
  EXPECT_EQ(At(img, 255, 349), kGrey);
}

// Each change reaches the screen without the caller asking for a paint.
TEST_F(ImageControlTest, EveryChangeRepaints) {
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  image_->SetPicture(Framed(255, 350));
  platform::qt::WidgetOf(image_)->installEventFilter(&counter);
  const std::pair<const char*, std::function<void(ImageControl&)>> changes[] = {
      {"stretch", [](ImageControl& c) { c.SetStretch(!c.Stretch()); }},
      {"proportional", [](ImageControl& c) { c.SetProportional(!c.Proportional()); }},
      {"center", [](ImageControl& c) { c.SetCenter(!c.Center()); }},
      {"transparent", [](ImageControl& c) { c.SetTransparent(!c.Transparent()); }},
      {"auto size", [](ImageControl& c) { c.SetAutoSize(!c.AutoSize()); }},
      {"picture changed", [](ImageControl& c) { c.PictureChanged(); }},
      {"new picture", [](ImageControl& c) { c.SetPicture(Framed(255, 350, kGreen, kBlue)); }},
  };
  for (const auto& [name, apply] : changes) {
    SCOPED_TRACE(name);
    QApplication::processEvents();
    counter.paints = 0;
    apply(*image_);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
  }
  platform::qt::WidgetOf(image_)->removeEventFilter(&counter);
}

struct Counter {
  int clicks = 0;
  void Click() { ++clicks; }
};

// Light and colour changing gently over the picture, so that sampling and averaging
// agree on it and any shift or mirror of the mapping shows.
Bitmap Smooth(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w, v = (y + 0.5) / h;
      img.setPixel(x, y,
                   qRgb(static_cast<int>(30 + 190 * u), static_cast<int>(220 - 170 * v),
                        static_cast<int>(128 + 70 * std::sin(5.0 * u - 3.0 * v))));
    }
  return platform::qt::BitmapOf(std::move(img));
}

// The largest difference of any channel inside r.
int MaxDifference(const QImage& a, const QImage& b, const QRect& r) {
  int worst = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      for (int shift = 0; shift < 24; shift += 8)
        worst =
            std::max(worst, Distance((At(a, x, y) >> shift) & 0xFF, (At(b, x, y) >> shift) & 0xFF));
  return worst;
}

bool Unmade(const Bitmap& b) {
  QImage source;
  QRect into;
  return platform::Bitmap::Backend::Stretched(b, &source, &into);
}

// As the zoom makes its picture: a view picture of the zoomed size with the source
// stretched into it through the zoom's mapping.
Bitmap Zoomed(const Bitmap& source, int zoom) {
  auto scaled = [zoom](int side) {
    return static_cast<int>(std::nearbyint(static_cast<double>(side) / 100.0 * zoom));
  };
  Bitmap view(scaled(source.Width()), scaled(source.Height()));
  view.StretchDrawZoomed(zoom, {0, 0, source.Width(), source.Height()}, source);
  return view;
}

// A zoomed picture is painted from its source, its own pixels never made, and looks
// as the made picture does (up to averaging against sampling when reduced); a picture
// of a million pixels or more is reduced from its quarter-side level.
TEST_F(ImageControlTest, ZoomedPictureIsPaintedFromItsSourceAsIfMade) {
  Flags(false, false, true);  // as the zoom leaves them: own size, centred
  struct Case {
    int w, h, zoom;
  };
  for (const Case& c : {Case{400, 300, 5}, Case{400, 300, 50}, Case{400, 300, 100},
                        Case{400, 300, 150}, Case{400, 300, 300}, Case{333, 251, 37},
                        Case{1300, 820, 5}, Case{1300, 820, 10}, Case{1300, 820, 25}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.zoom << " %");
    const Bitmap source = Smooth(c.w, c.h);
    image_->SetPicture(Zoomed(source, c.zoom));
    const QImage lazy = Grab();
    if (c.zoom == 100)
      EXPECT_EQ(image_->Picture().CacheKey(), source.CacheKey());  // the source itself
    else
      EXPECT_TRUE(Unmade(image_->Picture()));
    const Rect d = image_->DestRect();
    const QRect shown = QRect(d.left, d.top, d.width, d.height).intersected(QRect(0, 0, 747, 390));
    Bitmap made = image_->Picture();
    made.Pixel(0, 0);  // makes the pixels
    ASSERT_FALSE(Unmade(made));
    image_->SetPicture(made);
    const QImage real = Grab();
    EXPECT_LE(MaxDifference(lazy, real, shown), 5);
    // Around the picture, the panel.
    if (shown.left() > 0) {
      EXPECT_EQ(At(lazy, shown.left() - 1, shown.top()), kGrey);
    }
    if (shown.bottom() < 389) {
      EXPECT_EQ(At(lazy, shown.left(), shown.bottom() + 1), kGrey);
    }
  }
}

// The scaled display modes show what scaling the whole picture smoothly to its
// destination shows, drawn from the part in view only; a part repainted later (a
// window closing over it) matches too.
TEST_F(ImageControlTest, ScaledModesMatchTheWholePictureScaled) {
  struct Case {
    const char* name;
    int w, h;
    bool stretch, proportional, center;
  };
  const Case cases[] = {
      {"stretch", 300, 200, true, false, false},     // wider, less high
      {"scale min", 900, 500, true, true, true},     // reduced to fit
      {"scale min up", 120, 170, true, true, true},  // enlarged to fit
      {"centre reduced", 1700, 900, false, true, true},
      {"big stretch", 3000, 1600, true, false, false},  // from the level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flags(c.stretch, c.proportional, c.center);
    const Bitmap picture = Smooth(c.w, c.h);
    image_->SetPicture(picture);
    const Rect d = image_->DestRect();
    const QRect dest(d.left, d.top, d.width, d.height);
    QImage expected(747, 390, QImage::Format_RGB32);
    expected.fill(QColor(0x80, 0x80, 0x80));
    {
      QPainter p(&expected);
      p.drawImage(dest.topLeft(),
                  platform::qt::ImageOf(picture).scaled(dest.size(), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation));
    }
    EXPECT_LE(MaxDifference(Grab(), expected, QRect(0, 0, 747, 390)), 5);
    const QRect part = QRect(dest.left() + dest.width() / 3, 17, 101, 203);
    QImage partial(747, 390, QImage::Format_RGB32);
    partial.fill(Qt::black);
    platform::qt::WidgetOf(panel_)->render(&partial, part.topLeft(), QRegion(part));
    EXPECT_LE(MaxDifference(partial.copy(part), expected.copy(part), QRect(0, 0, 101, 203)), 5);
  }
}

TEST_F(ImageControlTest, LeftPressAndReleaseInsideIsAClick) {
  struct Case {
    const char* name;
    Qt::MouseButton press, release;
    QPointF releaseAt;
    int clicks;
  };
  const Case cases[] = {
      {"left inside", Qt::LeftButton, Qt::LeftButton, {50, 60}, 1},
      {"released outside", Qt::LeftButton, Qt::LeftButton, {800, 60}, 0},
      {"right button", Qt::RightButton, Qt::RightButton, {50, 60}, 0},
      {"released without a press", Qt::NoButton, Qt::LeftButton, {50, 60}, 0},
  };
  QWidget* w = platform::qt::WidgetOf(image_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Counter counter;
    image_->OnClick = Delegate<void()>::Bind<&Counter::Click>(&counter);
    if (c.press != Qt::NoButton) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 60), w->mapToGlobal(QPointF(50, 60)),
                        c.press, c.press, Qt::NoModifier);
      QApplication::sendEvent(w, &press);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, c.releaseAt, w->mapToGlobal(c.releaseAt),
                        c.release, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    EXPECT_EQ(counter.clicks, c.clicks);
  }
  image_->OnClick = {};
}

}  // namespace
