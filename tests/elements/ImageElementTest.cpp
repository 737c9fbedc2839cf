#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <limits>
#include <memory>
#include <stdexcept>

#include "../common/UserInput.h"
#include "ElementHarness.h"
#include "LocalServer.h"
#include "PngWriter.h"
#include "SlowJpeg.h"
#include "elements/zvImageVCL.h"
#include "platform/Download.h"
#include "platform/PictureDecoder.h"
#include "platform/SystemColors.h"
#include "platform/qt/Backend.h"

namespace {

constexpr uint32_t kGrey = 0x808080;
const QRgb kGreyRgb = qRgb(0x80, 0x80, 0x80);
const QRgb kBody = qRgb(0, 200, 0);  // the picture's inside
const QRgb kEdge = qRgb(0, 0, 255);  // its one-pixel border

// A w x h picture: green with a blue border, so its edges can be found on screen.
platform::Bitmap Framed(int w, int h) {
  platform::Bitmap b(w, h);
  b.FillRect({0, 0, w, h}, 0xFF0000);  // blue in 0x00BBGGRR
  b.FillRect({1, 1, w - 2, h - 2}, 0x00C800);
  return b;
}

// The picture area as the main window has it, in a panel of its own size.
struct Area {
  Host host;
  TZVImageVCL image{&host.record};
  Recorder changes;
  LiveDispatch live;

  explicit Area(int panelWidth = 747, int panelHeight = 390, int pw = 255, int ph = 350) {
    host.window->SetBounds(0, 0, panelWidth, panelHeight);
    CommonSettings(image);
    image.Width = panelWidth;
    image.Height = panelHeight;
    image.Align = 2;
    image.Color = kGrey;
    image.ImageStretch = true;
    image.Bitmap = platform::HandOverBitmap(Framed(pw, ph));
    image.Build();
    image.onChange = MakeLink<&Recorder::Receive>(0, changes);
    // Shown, as in the running program: size changes reach the element as they happen.
    platform::qt::WidgetOf(host.window)->show();
  }
  QImage Shot() const { return platform::qt::WidgetOf(image.Panel)->grab().toImage(); }
  QRgb At(int x, int y) const { return Shot().pixel(x, y); }
  void Mode(int m) {
    TData d;
    DataSetInt(d, m);
    image.doViewMode(d, 2);
  }
  void Zoom(int z) {
    TData d;
    DataSetInt(d, z);
    image.doZoom(d, 4);
  }
  void BackColor(int32_t c) {
    TData d;
    DataSetInt(d, c);
    image.doBackColor(d, 5);
  }
  void Load(const TText& address) {
    TData d;
    DataSetStr(d, address);
    image.doLoad(d, 3);
  }
};

// Where a picture stands on the shot: its first and last column and row.
struct Box {
  int left, top, right, bottom;
};
Box Found(const QImage& shot, QRgb background = kGreyRgb) {
  Box b{shot.width(), shot.height(), -1, -1};
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) != background) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

void ExpectBox(const QImage& shot, Box expected, const char* what) {
  const Box b = Found(shot);
  EXPECT_EQ(b.left, expected.left) << what;
  EXPECT_EQ(b.top, expected.top) << what;
  EXPECT_EQ(b.right, expected.right) << what;
  EXPECT_EQ(b.bottom, expected.bottom) << what;
}

TEST(ImageElement, StartsCentredWithItsValues) {
  Area a;
  ExpectBox(a.Shot(), {246, 20, 500, 369}, "start picture");
  EXPECT_EQ(a.At(246, 20), kEdge);
  EXPECT_EQ(a.At(300, 200), kBody);
  TData w, h, c;
  a.image.GetWidth(w, 0);
  a.image.GetHeight(h, 1);
  a.image.GetCount(c, 2);
  EXPECT_EQ(DataToInteger(w), 255);
  EXPECT_EQ(DataToInteger(h), 350);
  EXPECT_EQ(DataToInteger(c), 0);
  EXPECT_EQ(a.image.Image->Name().rfind("TImage", 0), 0u);
  EXPECT_EQ(a.image.Panel->Name(), a.image.Image->Name() + "Panel");
}

TEST(ImageElement, ModesLayTheStartPictureOut) {
  const struct {
    int mode;
    Box box;
  } cases[] = {
      {TZVImageVCL::ScaleMin, {231, 0, 514, 389}},  // 284 x 390 at x 231
      {TZVImageVCL::ScaleMax, {231, 0, 514, 389}}, {TZVImageVCL::Stretch, {0, 0, 746, 389}},
      {TZVImageVCL::None, {0, 0, 254, 349}},       {TZVImageVCL::Center, {246, 20, 500, 369}},
  };
  for (const auto& c : cases) {
    Area a;
    a.Mode(c.mode);
    ExpectBox(a.Shot(), c.box, ("mode " + std::to_string(c.mode)).c_str());
  }
  Area min, max;
  min.Mode(TZVImageVCL::ScaleMin);
  max.Mode(TZVImageVCL::ScaleMax);
  EXPECT_EQ(min.Shot(), max.Shot());
}

TEST(ImageElement, MosaicTilesColumnByColumnFromTheCorner) {
  Area a(510, 390);  // exactly twice the picture's width
  a.Mode(TZVImageVCL::Mosaic);
  const QImage s = a.Shot();
  EXPECT_EQ(s.pixel(0, 0), kEdge);
  EXPECT_EQ(s.pixel(254, 10), kEdge);  // the first tile's right border
  EXPECT_EQ(s.pixel(255, 10), kEdge);  // the second tile's left border
  EXPECT_EQ(s.pixel(509, 10), kEdge);  // the second ends at the panel's edge
  EXPECT_EQ(s.pixel(10, 350), kEdge);  // the second row starts below the first
  EXPECT_EQ(s.pixel(10, 389), kBody);  // and is cut at the bottom
  EXPECT_EQ(a.image.Image->Picture().Width(), 510);
}

TEST(ImageElement, ZoomActsOnlyInCenter) {
  Area a;
  a.Zoom(50);
  EXPECT_EQ(a.image.Image->Picture().Width(), 128);
  EXPECT_EQ(a.image.Image->Picture().Height(), 175);
  ExpectBox(a.Shot(), {309, 107, 436, 281}, "50 %");
  a.Zoom(150);
  EXPECT_EQ(a.image.Image->Picture().Width(), 382);
  EXPECT_EQ(a.image.Image->Picture().Height(), 525);
  ExpectBox(a.Shot(), {182, 0, 563, 389}, "150 %, cut above and below");

  a.Mode(TZVImageVCL::Stretch);
  a.Zoom(50);  // dropped outside Center
  EXPECT_EQ(a.image.Zoom, 150);
  ExpectBox(a.Shot(), {0, 0, 746, 389}, "stretch unchanged");
  a.Mode(TZVImageVCL::Center);  // the last zoom received in Center comes back
  EXPECT_EQ(a.image.Image->Picture().Width(), 382);
  EXPECT_TRUE(a.changes.calls.empty());
}

TEST(ImageElement, ZoomedSizesStayWithinTheLimits) {
  using Z = TZVImageVCL;
  const struct {
    int width, height;
    int32_t zoom;
    Z::Zoomed expected;
  } cases[] = {
      {255, 350, 50, {128, 175, 50}},  // exact within the limits
      {255, 350, 150, {382, 525, 150}},
      {6000, 4000, 300, {18000, 12000, 300}},
      {255, 350, 0, {0, 0, 0}},
      {255, 350, -40, {0, 0, 0}},  // below 0 acts as 0
      {0, 0, std::numeric_limits<int32_t>::max(), {0, 0, std::numeric_limits<int32_t>::max()}},
      {300, 3, 10'000'000, {32766, 328, 10922}},  // the longer side at its limit
      {100, 100, std::numeric_limits<int32_t>::max(), {16384, 16384, 16384}},  // all pixels
  };
  for (const auto& c : cases) {
    const Z::Zoomed z = Z::ZoomedSize(c.width, c.height, c.zoom);
    EXPECT_EQ(z.width, c.expected.width) << c.width << " x " << c.height << " at " << c.zoom;
    EXPECT_EQ(z.height, c.expected.height) << c.width << " x " << c.height << " at " << c.zoom;
    EXPECT_EQ(z.zoom, c.expected.zoom) << c.width << " x " << c.height << " at " << c.zoom;
  }
  // A huge zoom of the start picture: the largest within all the pixels, proportions kept.
  const Z::Zoomed big = Z::ZoomedSize(255, 350, 10'000'000);
  EXPECT_LE(int64_t{big.width} * big.height, Z::kMaxZoomedPixels);
  const Z::Zoomed next = Z::ZoomedSize(255, 350, big.zoom + 1);
  EXPECT_EQ(next.zoom, big.zoom);
  EXPECT_NEAR(double(big.width) / big.height, 255.0 / 350.0, 1e-3);
}

// Beyond the limits, or below 0, a zoom neither fails nor asks for memory beyond them.
TEST(ImageElement, AHugeOrNegativeZoomIsClamped) {
  Area a(747, 390, 300, 3);
  for (const int32_t zoom : {10'000'000, std::numeric_limits<int32_t>::max()}) {
    a.Zoom(zoom);
    EXPECT_EQ(a.image.Zoom, zoom);
    EXPECT_EQ(a.image.Image->Picture().Width(), 32766);
    EXPECT_EQ(a.image.Image->Picture().Height(), 328);
    // The picture's green inside, magnified (and smoothed) across the middle.
    const uint32_t middle = a.image.Image->Picture().Pixel(16383, 164);
    EXPECT_GT((middle >> 8) & 0xFF, 0xB0u) << std::hex << middle;
    EXPECT_LT((middle >> 16) & 0xFF, 0x20u) << std::hex << middle;
  }
  a.Zoom(-50);
  EXPECT_TRUE(a.image.Image->Picture().Empty());
  ExpectBox(a.Shot(), {747, 390, -1, -1}, "only the panel's colour");
  a.Zoom(50);
  EXPECT_EQ(a.image.Image->Picture().Width(), 150);
  EXPECT_EQ(a.image.Image->Picture().Height(), 2);
}

TEST(ImageElement, NoneAfterAZoomShowsAStripOfTheZoomedHeight) {
  Area a;
  a.Zoom(50);
  a.Mode(TZVImageVCL::None);
  // The control keeps the panel's width and the zoomed height: 747 x 175.
  EXPECT_EQ(a.image.Image->Width(), 747);
  EXPECT_EQ(a.image.Image->Height(), 175);
  ExpectBox(a.Shot(), {246, 0, 500, 174}, "strip");
}

TEST(ImageElement, ViewModeTakesTheLowByte) {
  Area a;
  a.Mode(6);  // lays out nothing
  EXPECT_EQ(a.image.ViewMode, 6);
  EXPECT_EQ(a.image.Image->GetAlign(), platform::Align::None);
  EXPECT_EQ(a.image.Image->Left(), 0);
  a.Mode(TZVImageVCL::Stretch);
  a.Mode(262);
  EXPECT_EQ(a.image.ViewMode, 6);
  a.Zoom(50);
  a.Mode(256);  // Center, with its zoom
  EXPECT_EQ(a.image.ViewMode, TZVImageVCL::Center);
  EXPECT_EQ(a.image.Image->Picture().Width(), 255);  // the zoom sent in mode 6 was dropped
  EXPECT_EQ(a.image.Image->GetAlign(), platform::Align::Client);
}

TEST(ImageElement, BackColorRepaintsAnnouncesAndShowsThePlainPicture) {
  Area a(747, 390);
  a.Mode(TZVImageVCL::Mosaic);
  a.BackColor(0x0000FF);  // red
  EXPECT_EQ(a.changes.calls.size(), 1u);
  const QImage s = a.Shot();
  EXPECT_EQ(s.pixel(10, 10), kBody);             // one copy at the corner
  EXPECT_EQ(s.pixel(300, 10), qRgb(255, 0, 0));  // no second tile: the new colour
  a.BackColor(-16777201);  // clBtnFace: a system colour, turned into its value
  EXPECT_EQ(a.image.Color, platform::SystemColorRGB(15));
  EXPECT_EQ(a.changes.calls.size(), 2u);
}

TEST(ImageElement, SizeChangesLayOutAgainQuietly) {
  Area a;
  a.host.window->SetBounds(0, 0, 600, 300);
  // The panel is top-aligned: it takes the new width, its height stays.
  EXPECT_EQ(a.image.Panel->Width(), 600);
  ExpectBox(a.Shot(), {172, 20, 426, 369}, "after the resize");
  EXPECT_EQ(a.image.Width, 600);
  EXPECT_TRUE(a.changes.calls.empty());
}

// A left click on the picture, pressed and let go at one point inside it.
void Click(platform::Control* image) {
  ClickAt(platform::qt::WidgetOf(image), QPointF(10, 10));
}

// The panel and the picture belong to the parent window and stay when the element
// goes: a click on them then reaches nobody.
TEST(ImageElement, AClickReachesTheElementOnlyWhileItLives) {
  Host host;
  platform::qt::WidgetOf(host.window)->show();
  auto image = std::make_unique<TZVImageVCL>(&host.record);
  CommonSettings(*image);
  image->Build();
  LiveDispatch live;
  Recorder clicks;
  image->onClick = MakeLink<&Recorder::Receive>(0, clicks);
  platform::ImageControl* control = image->Image;
  Click(control);
  EXPECT_EQ(clicks.calls.size(), 1u);
  image.reset();
  ASSERT_TRUE(platform::Control::IsAlive(control));
  Click(control);  // would run the freed element's handler
  EXPECT_EQ(clicks.calls.size(), 1u);
}

// Pictures written by the test, loaded through file: addresses.
struct Files {
  QTemporaryDir dir;
  TText Write(const char* name, const QImage& img, const char* format = "PNG") {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(img.save(path, format));
    return ("file://" + path).toStdString();
  }
  TText WriteBytes(const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return ("file://" + path).toStdString();
  }
};

QImage TransparentPicture() {
  QImage img(400, 300, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.fillRect(100, 100, 200, 100, QColor(255, 0, 0));
  return img;
}

TEST(ImageLoad, DrawsOverTheBackgroundAndAnnounces) {
  Files files;
  Area a;
  a.Load(files.Write("t.png", TransparentPicture()));
  ASSERT_EQ(a.changes.calls.size(), 1u);
  EXPECT_EQ(a.image.Source.Width(), 400);
  EXPECT_EQ(a.image.Source.Height(), 300);
  EXPECT_EQ(a.image.Count, 1u);
  EXPECT_EQ(a.image.Source.Pixel(10, 10), kGrey);  // transparent: the colour at load time
  EXPECT_EQ(a.image.Source.Pixel(150, 150), 0x0000FFu);
  a.BackColor(0xFFFFFF);
  EXPECT_EQ(a.image.Source.Pixel(10, 10), kGrey);  // drawn into the picture, it stays
  const QImage s = a.Shot();
  EXPECT_EQ(s.pixel(5, 5), qRgb(255, 255, 255));    // around it, the new colour
  EXPECT_EQ(s.pixel(173 + 10, 45 + 10), kGreyRgb);  // inside it, the grey of the load
}

TEST(ImageLoad, FailuresLeaveThePictureAndSayNothing) {
  Files files;
  QByteArray png;
  {
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    TransparentPicture().save(&buf, "PNG");
  }
  const TText cases[] = {
      files.WriteBytes("page.html", "<html><body>Not found</body></html>"),
      files.WriteBytes("cut.png", png.left(60)),
      files.WriteBytes("empty.png", QByteArray()),
      "file:///nonexistent/picture.png",
      "http://127.0.0.1:9/refused.png",
      "nonsense://x",
  };
  for (const TText& address : cases) {
    Area a;
    a.Load(address);
    EXPECT_TRUE(a.changes.calls.empty()) << address;
    EXPECT_EQ(a.image.Count, 0u) << address;
    EXPECT_EQ(a.image.Source.Width(), 255) << address;
    ExpectBox(a.Shot(), {246, 20, 500, 369}, address.c_str());
  }
}

TEST(ImageLoad, TheAddressComesFromTheLinkTheSettingOrTheValue) {
  Files files;
  const TText small = files.Write("small.png", QImage(100, 100, QImage::Format_RGB32));
  const TText wide = files.Write("wide.png", QImage(300, 50, QImage::Format_RGB32));
  {
    Area a;
    a.image.DefaultURL = small;  // wins over the incoming value
    a.Load(wide);
    EXPECT_EQ(a.image.Source.Width(), 100);
  }
  {
    Area a;
    Source url;
    DataSetStr(url.answer, wide);
    a.image.URL = MakeLink<&Source::Get>(0, url);
    a.image.DefaultURL = small;
    a.Load("");
    EXPECT_EQ(a.image.Source.Width(), 300);
  }
  {
    Area a;
    a.Load("");  // the empty address: nothing happens
    EXPECT_TRUE(a.changes.calls.empty());
    EXPECT_EQ(a.image.Source.Width(), 255);
  }
}

TEST(ImageLoad, FramesAndModesAfterALoad) {
  Files files;
  {
    // An animation counts its frames and shows its first.
    Area a;
    a.Load(TText("file://") + IMAGEVCL_FIXTURES + "/anim.gif");
    EXPECT_EQ(a.image.Count, 3u);
    EXPECT_EQ(a.changes.calls.size(), 1u);
  }
  {
    // In mode None the control keeps its earlier size: a smaller picture is centred in it.
    Area a;
    a.Mode(TZVImageVCL::None);
    QImage sq(100, 100, QImage::Format_RGB32);
    sq.fill(Qt::red);
    a.Load(files.Write("sq.png", sq));
    ExpectBox(a.Shot(), {77, 125, 176, 224}, "100 x 100 in None");
  }
  {
    // In Mosaic the new picture is tiled.
    Area a;
    a.Mode(TZVImageVCL::Mosaic);
    QImage sq(100, 100, QImage::Format_RGB32);
    sq.fill(Qt::red);
    a.Load(files.Write("sq2.png", sq));
    const QImage s = a.Shot();
    EXPECT_EQ(s.pixel(650, 350), qRgb(255, 0, 0));
  }
  {
    // In Center a load shows the picture unzoomed.
    Area a;
    a.Zoom(50);
    QImage sq(100, 100, QImage::Format_RGB32);
    sq.fill(Qt::red);
    a.Load(files.Write("sq3.png", sq));
    ExpectBox(a.Shot(), {323, 145, 422, 244}, "unzoomed");
  }
}

// A JPEG well over twice the panel's size in both directions, with detail that a
// reduced decode blurs: one-pixel stripes over a gradient.
QImage Detailed(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, (x + y) % 2 ? qRgb(x * 255 / w, 40, 200) : qRgb(250, y * 255 / h, 10));
  return img;
}

// The picture at `address` decoded whole over the grey, as a load of it must end.
platform::Bitmap WholePicture(const TText& address) {
  QFile f(QString::fromStdString(address.substr(7)));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  const auto decoded = platform::DecodedPicture::FromBytes(f.readAll().toStdString(), kGrey);
  platform::Bitmap whole(decoded->Width(), decoded->Height());
  whole.FillRect({0, 0, whole.Width(), whole.Height()}, kGrey);
  EXPECT_TRUE(decoded->DrawOver(whole));
  return whole;
}

bool StillReduced(const platform::Bitmap& b) {
  QImage source;
  QRect into;
  return platform::Bitmap::Backend::Stretched(b, &source, &into) && source.size() != into.size();
}

// Runs the event loop until the source is no longer a reduced stand-in, or 20 s.
bool SharpenedInTime(Area& a) {
  QElapsedTimer clock;
  clock.start();
  while (StillReduced(a.image.Source) && clock.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return !StillReduced(a.image.Source);
}

// Where the picture fits or stretches into the panel, a large JPEG is first shown from a
// reduced decode and then from the whole picture, in whatever mode and zoom stand by
// then; everything a load tells is the whole picture's from the start, and it is told
// once.
TEST(ImageLoad, AReducedFirstPaintSharpensToTheWholePicture) {
  Files files;
  const TText address = files.Write("big.jpg", Detailed(2000, 1000), "JPEG");
  const platform::Bitmap whole = WholePicture(address);
  ASSERT_EQ(whole.Width(), 2000);
  const struct {
    const char* what;
    int loadMode;
    int thenMode;  // -1: none
    int thenZoom;  // 0: none
  } cases[] = {
      {"Center", TZVImageVCL::Center, -1, 0},
      {"Stretch", TZVImageVCL::Stretch, -1, 0},
      {"ScaleMin", TZVImageVCL::ScaleMin, -1, 0},
      {"ScaleMax", TZVImageVCL::ScaleMax, -1, 0},
      {"None before the whole one", TZVImageVCL::Center, TZVImageVCL::None, 0},
      {"Mosaic before the whole one", TZVImageVCL::Center, TZVImageVCL::Mosaic, 0},
      {"a zoom before the whole one", TZVImageVCL::Center, -1, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Area a;
    a.Mode(c.loadMode);
    a.Load(address);
    EXPECT_EQ(a.changes.calls.size(), 1u);
    EXPECT_EQ(a.image.Source.Width(), 2000);
    EXPECT_EQ(a.image.Source.Height(), 1000);
    EXPECT_EQ(a.image.Count, 1u);
    EXPECT_TRUE(StillReduced(a.image.Source)) << "the first paint decoded the whole picture";
    if (c.thenMode >= 0) a.Mode(c.thenMode);
    if (c.thenZoom > 0) a.Zoom(c.thenZoom);
    ASSERT_TRUE(SharpenedInTime(a));
    EXPECT_EQ(a.changes.calls.size(), 1u);
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {1001, 500}, {1999, 999}, {300, 77}})
      EXPECT_EQ(a.image.Source.Pixel(x, y), whole.Pixel(x, y)) << x << "," << y;
    const platform::Bitmap& view = a.image.Image->Picture();
    if (c.thenMode == TZVImageVCL::None) {
      const QImage shot = a.Shot();  // one to one from the top-left corner
      for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {400, 200}, {401, 200}})
        EXPECT_EQ(shot.pixel(x, y) & RGB_MASK, platform::qt::ImageOf(whole).pixel(x, y) & RGB_MASK)
            << x << "," << y;
    } else {
      // A view picture still to be stretched from its source is stretched from the
      // whole picture now.
      QImage source;
      QRect into;
      if (platform::Bitmap::Backend::Stretched(view, &source, &into)) {
        EXPECT_EQ(source.size(), QSize(2000, 1000));
      }
      if (c.thenZoom > 0) {
        EXPECT_EQ(view.Width(), 2000 * c.thenZoom / 100) << "zoomed again";
      }
    }
  }
}

// Shown at its own size or tiled, a picture is decoded whole at once.
TEST(ImageLoad, NoneAndMosaicDecodeTheWholePictureAtOnce) {
  Files files;
  const TText address = files.Write("big2.jpg", Detailed(2000, 1000), "JPEG");
  for (const int mode : {TZVImageVCL::None, TZVImageVCL::Mosaic}) {
    Area a;
    a.Mode(mode);
    a.Load(address);
    EXPECT_EQ(a.image.Source.Width(), 2000);
    EXPECT_FALSE(StillReduced(a.image.Source)) << mode;
  }
}

// The whole decode behind a reduced picture belongs to that picture: a later load that
// succeeds gives it up, and nothing of it shows afterwards; one that fails leaves it
// to end, and the reduced picture still sharpens.
TEST(ImageLoad, ALaterLoadGivesUpTheWholeDecodeOnlyWhenItSucceeds) {
  Files files;
  const TText big = files.Write("big3.jpg", Detailed(2000, 1000), "JPEG");
  const TText small = files.Write("small3.png", QImage(100, 60, QImage::Format_RGB32));
  {
    // Its whole decode takes long enough to be given up halfway.
    const std::string slow = platform::SlowJpeg(1024);
    Area a(300, 200);
    a.Load(files.WriteBytes("slow.jpg", QByteArray(slow.data(), qsizetype(slow.size()))));
    ASSERT_TRUE(StillReduced(a.image.Source));
    a.Load(small);
    EXPECT_EQ(a.changes.calls.size(), 2u);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(a.image.Source.Width(), 100);
    EXPECT_EQ(a.changes.calls.size(), 2u);
  }
  {
    Area a;
    a.Load(big);
    a.Load("file:///nonexistent/picture.png");
    EXPECT_EQ(a.changes.calls.size(), 1u);
    ASSERT_TRUE(SharpenedInTime(a));
    const platform::Bitmap whole = WholePicture(big);
    EXPECT_EQ(a.image.Source.Pixel(1, 0), whole.Pixel(1, 0));
  }
}

TText Fixture(const char* name) {
  QFile f(QString(IMAGEVCL_FIXTURES) + "/" + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll().toStdString();
}

// A receiver of onChange that fails is not the load's failure: its exception goes on
// to the application's handler, and the load stays done.
TEST(ImageLoad, AnExceptionInAReceiverOfOnChangeIsNotSwallowed) {
  struct Failing {
    int calls = 0;
    void Receive(TData&, uint16_t) {
      ++calls;
      throw std::runtime_error("receiver failed");
    }
  } failing;
  Files files;
  Area a;
  a.image.onChange = MakeLink<&Failing::Receive>(0, failing);
  EXPECT_THROW(a.Load(files.Write("t.png", TransparentPicture())), std::runtime_error);
  EXPECT_EQ(failing.calls, 1);
  EXPECT_EQ(a.image.Source.Width(), 400);
  EXPECT_EQ(a.image.Count, 1u);
}

// The same loads from a real server on 127.0.0.1, with its good and hostile answers.
TEST(ImageLoad, OverHttp) {
  setenv("no_proxy", "127.0.0.1", 1);
  LocalServer server;
  const TText png = Fixture("transparent.png");
  server.Route("/t.png", {Response("200 OK", png, "Content-Type: image/png\r\n")});
  server.Route("/moved", {Response("302 Found", "", "Location: /t.png\r\n")});
  server.Route("/missing", {Response("404 Not Found", Fixture("page.html"))});
  server.Route("/cut.png", {Response("200 OK", Fixture("truncated.png"))});
  server.Route("/anim.gif", {Response("200 OK", Fixture("anim.gif"))});
  server.Route("/stall", {"", 0, true});
  const platform::DownloadSettings saved = platform::Download::Settings();
  platform::Download::Settings().stallTimeoutMs = 300;

  const struct {
    const char* path;
    bool loads;
    uint32_t frames;
  } cases[] = {
      {"/t.png", true, 1},    {"/moved", true, 1},    {"/anim.gif", true, 3},
      {"/missing", false, 0}, {"/cut.png", false, 0}, {"/stall", false, 0},
  };
  for (const auto& c : cases) {
    Area a;
    a.Load(server.Url(c.path));
    EXPECT_EQ(a.changes.calls.size(), c.loads ? 1u : 0u) << c.path;
    EXPECT_EQ(a.image.Count, c.frames) << c.path;
    if (c.loads && c.frames == 1) {
      EXPECT_EQ(a.image.Source.Width(), 400) << c.path;
      EXPECT_EQ(a.image.Source.Pixel(10, 10), kGrey) << c.path;  // transparent: grey
    } else if (!c.loads) {
      EXPECT_EQ(a.image.Source.Width(), 255) << c.path;  // the previous picture stays
    }
  }
  Area refused;
  refused.Load("http://127.0.0.1:" + std::to_string(RefusingPort()) + "/x.png");
  EXPECT_TRUE(refused.changes.calls.empty());
  platform::Download::Settings() = saved;
}

// ---------------------------------------------------------------- a body as it arrives

// A picture of noise that no compression shrinks much, so its body takes its time.
QImage Noise(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  uint32_t state = 12345;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      line[x] = 0xFF000000u | (state >> 8);
    }
  }
  return img;
}

std::string Encoded(const QImage& img, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buffer, format));
  return bytes.toStdString();
}

// The body after its head, `piece` bytes every `ms`; `cut`: it stops halfway.
Answer Paced(const std::string& body, const char* type, size_t piece, int ms, bool cut = false) {
  Answer a;
  a.raw = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) +
          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  a.trickle = body;
  a.trickleBytes = piece;
  a.trickleMs = ms;
  a.trickleCut = cut;
  return a;
}

// The panel as it is on screen every 20 ms while a load waits.
std::vector<QImage> ShotsDuring(Area& a, const TText& address) {
  std::vector<QImage> shots;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] { shots.push_back(a.Shot()); });
  timer.start();
  a.Load(address);
  timer.stop();
  return shots;
}

// Row `py` of the picture on the shot's row y from column x0.
bool RowIs(const QImage& shot, int x0, int y, const QImage& picture, int py) {
  for (int x = 0; x < picture.width(); ++x)
    if (shot.pixel(x0 + x, y) != picture.pixel(x, py)) return false;
  return true;
}
bool RowIsGrey(const QImage& shot, int y) {
  for (int x = 0; x < shot.width(); ++x)
    if (shot.pixel(x, y) != kGreyRgb) return false;
  return true;
}

struct ArrivalServer {
  ArrivalServer() { setenv("no_proxy", "127.0.0.1", 1); }
  LocalServer server;
};

// Centred at 100 %, the rows on screen are the picture's pixels themselves.
TEST(ImageArrival, TheTopRowsShowOverTheBackgroundBeforeTheLoadEnds) {
  ArrivalServer s;
  // Large enough for several runs of the inflater, which takes its input 256 KiB at a
  // time; it stands at (23, 5) in the 747 x 390 panel.
  const QImage picture = Noise(700, 380);
  const std::string body = Encoded(picture, "PNG");
  s.server.Route("/slow.png", Paced(body, "image/png", body.size() / 30, 40));
  Area a;
  a.Mode(TZVImageVCL::Center);
  const std::vector<QImage> shots = ShotsDuring(a, s.server.Url("/slow.png"));
  ASSERT_EQ(a.changes.calls.size(), 1u);
  EXPECT_TRUE(RowIs(a.Shot(), 23, 5, picture, 0));
  EXPECT_TRUE(RowIs(a.Shot(), 23, 384, picture, 379));

  // A shot with the top rows of the new picture, the bottom ones still to come shown as
  // background and the previous picture (255 x 350 in the middle) nowhere.
  int partial = 0;
  for (const QImage& shot : shots) {
    if (!RowIs(shot, 23, 5, picture, 0) || RowIs(shot, 23, 384, picture, 379)) continue;
    ++partial;
    EXPECT_TRUE(RowIsGrey(shot, 384));
    EXPECT_TRUE(RowIsGrey(shot, 389));
    EXPECT_EQ(shot.pixel(10, 100), kGreyRgb);
  }
  EXPECT_GE(partial, 2) << "of " << shots.size() << " shots";
  EXPECT_EQ(a.image.Source.Width(), 700);
}

// Smooth shades with blocks across them: a picture a JPEG's first scans already show
// close to whole.
QImage Shades(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x / 40 + y / 40) % 2 * 160 + 40));
  return img;
}

std::string Progressive(const QImage& img) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  writer.setQuality(90);
  EXPECT_TRUE(writer.write(img));
  return bytes.toStdString();
}

// The mean difference of a channel, over the w x h area at (x0, y0) of two shots.
double MeanDifference(const QImage& a, const QImage& b, int x0, int y0, int w, int h) {
  double sum = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * w * h);
}

// A progressive JPEG shows its scans as they come: coarse pictures close to the whole
// one, in the place of the whole one, before the load ends.
TEST(ImageArrival, AProgressiveJpegShowsItsScansBeforeTheLoadEnds) {
  ArrivalServer s;
  const std::string body = Progressive(Shades(640, 360));
  s.server.Route("/scans.jpg", Paced(body, "image/jpeg", body.size() / 40, 30));
  Area a;
  a.Mode(TZVImageVCL::Center);  // at 100 %: from (53, 15) in the 747 x 390 panel
  const QImage before = a.Shot();
  const std::vector<QImage> shots = ShotsDuring(a, s.server.Url("/scans.jpg"));
  ASSERT_EQ(a.changes.calls.size(), 1u);
  const QImage whole = a.Shot();
  ASSERT_GT(MeanDifference(before, whole, 53, 15, 640, 360), 40.0);

  // Each picture shown, the previous one gone from the area and the whole one not there
  // yet, nearer the whole one than the one before it.
  std::vector<double> shown;
  for (const QImage& shot : shots) {
    const QImage area = shot.copy(53, 15, 640, 360);
    if (area == before.copy(53, 15, 640, 360) || area == whole.copy(53, 15, 640, 360)) continue;
    const double d = MeanDifference(shot, whole, 53, 15, 640, 360);
    if (shown.empty() || d != shown.back()) shown.push_back(d);
  }
  ASSERT_GE(shown.size(), 3u) << "of " << shots.size() << " shots";
  EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend()));
  EXPECT_LT(shown.front(), 16.0);  // coarse, yet the picture
  EXPECT_LT(shown.back(), 4.0);
  EXPECT_EQ(a.image.Source.Width(), 640);
}

// Rows shown halfway, then the body ends short: the previous picture, pixel for pixel,
// its values and no announcement; the same for each mode that places rows differently.
TEST(ImageArrival, ALoadCutOffMidwayLeavesThePreviousPicture) {
  ArrivalServer s;
  const std::string png = Encoded(Noise(600, 500), "PNG");
  s.server.Route("/cut.png", Paced(png, "image/png", png.size() / 30, 30, /*cut=*/true));
  const std::string jpeg = Progressive(Shades(600, 500));
  s.server.Route("/cut.jpg", Paced(jpeg, "image/jpeg", jpeg.size() / 30, 30, /*cut=*/true));
  for (const char* path : {"/cut.png", "/cut.jpg"})
    for (const int mode : {TZVImageVCL::Center, TZVImageVCL::Stretch, TZVImageVCL::None}) {
      SCOPED_TRACE(path);
      Area a;
      a.Mode(mode);
      const QImage before = a.Shot();
      const std::vector<QImage> shots = ShotsDuring(a, s.server.Url(path));
      // More than the bar along the bottom: the picture arriving.
      const int above = before.height() - 3;
      const bool rowsShown = std::any_of(shots.begin(), shots.end(), [&](const QImage& shot) {
        return shot.copy(0, 0, shot.width(), above) != before.copy(0, 0, before.width(), above);
      });
      EXPECT_TRUE(rowsShown) << mode;
      EXPECT_TRUE(a.changes.calls.empty()) << mode;
      EXPECT_EQ(a.image.Source.Width(), 255) << mode;
      EXPECT_EQ(a.image.Source.Height(), 350) << mode;
      EXPECT_EQ(a.Shot(), before) << mode;
    }
}

// A JPEG is decoded once its body is whole: until then the previous picture stays, with
// the bar of the share received along the bottom, growing; the bar goes with the wait.
TEST(ImageArrival, AWholeBodyFormatShowsTheShareReceivedUntilItEnds) {
  ArrivalServer s;
  const std::string body = Encoded(Noise(200, 100), "JPEG");
  s.server.Route("/slow.jpg", Paced(body, "image/jpeg", body.size() / 20, 40));
  Area a;  // Center: the 255 x 350 picture in the middle, grey all along the bottom
  const QImage before = a.Shot();
  const int bottom = before.height() - 1;
  ASSERT_TRUE(RowIsGrey(before, bottom));
  const std::vector<QImage> shots = ShotsDuring(a, s.server.Url("/slow.jpg"));
  ASSERT_EQ(a.changes.calls.size(), 1u);

  int barred = 0, lastFilled = 0;
  for (const QImage& shot : shots) {
    if (RowIsGrey(shot, bottom)) continue;
    ++barred;
    // The picture above the bar is the previous one.
    EXPECT_EQ(shot.copy(0, 0, shot.width(), bottom - 3),
              before.copy(0, 0, shot.width(), bottom - 3));
    EXPECT_EQ(shot.pixel(0, bottom), shot.pixel(0, bottom - 2));  // the bar is 3 rows high
    EXPECT_EQ(shot.pixel(0, bottom - 3), kGreyRgb);
    int filled = 0;
    while (filled < shot.width() && shot.pixel(filled, bottom) == shot.pixel(0, bottom)) ++filled;
    EXPECT_GE(filled, lastFilled);
    lastFilled = filled;
  }
  EXPECT_GE(barred, 3) << "of " << shots.size() << " shots";
  EXPECT_GT(lastFilled, before.width() / 2);
  EXPECT_TRUE(RowIsGrey(a.Shot(), bottom));  // gone, with the new picture in the middle
}

// An interlaced PNG shows in coarse blocks once its first passes are in: each pixel a
// pass has made stands for the block around it, and the later passes refine them.
TEST(ImageArrival, AnInterlacedPictureShowsInBlocksRefinedPassByPass) {
  ArrivalServer s;
  codec_test::PngRecipe recipe;
  recipe.width = 640;
  recipe.height = 360;
  recipe.colourType = 2;
  recipe.interlaced = true;
  recipe.idatSize = 8192;
  codec_test::FillRandom(recipe, 7);
  const std::vector<uint8_t> png = codec_test::WritePng(recipe);
  const std::string body(png.begin(), png.end());
  QImage picture(640, 360, QImage::Format_RGB32);
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint16_t* rgb = &recipe.samples[(static_cast<size_t>(y) * 640 + x) * 3];
      picture.setPixel(x, y, qRgb(rgb[0], rgb[1], rgb[2]));
    }
  s.server.Route("/adam7.png", Paced(body, "image/png", body.size() / 40, 30));
  Area a;
  a.Mode(TZVImageVCL::Center);  // at 100 %: from (53, 15) in the 747 x 390 panel
  const std::vector<QImage> shots = ShotsDuring(a, s.server.Url("/adam7.png"));
  ASSERT_EQ(a.changes.calls.size(), 1u);
  EXPECT_TRUE(RowIs(a.Shot(), 53, 15, picture, 0));
  EXPECT_TRUE(RowIs(a.Shot(), 53, 374, picture, 359));

  // The blocks of the first passes: 8 x 8 after the first, 4 x 8 after the second, and
  // so on down to 1 x 2 after the sixth; the block at (x, y) shows the pixel at its corner.
  const int widths[] = {8, 4, 4, 2, 2, 1}, heights[] = {8, 8, 4, 4, 2, 2};
  std::vector<int> seen;
  for (const QImage& shot : shots) {
    for (int k = 0; k < 6; ++k) {
      bool blocks = true;
      for (int y = 0; y < 360 && blocks; y += 7)
        for (int x = 0; x < 640 && blocks; x += 5)
          blocks =
              shot.pixel(53 + x, 15 + y) == picture.pixel(x - x % widths[k], y - y % heights[k]);
      if (blocks) {
        seen.push_back(k);
        break;
      }
    }
  }
  ASSERT_GE(seen.size(), 2u) << "of " << shots.size() << " shots";
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LT(seen.front(), seen.back());  // refined while the body came
}

}  // namespace
