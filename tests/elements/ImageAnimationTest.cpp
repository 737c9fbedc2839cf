// The picture area playing an animation it has loaded: its frames come in order over
// the background, in the view mode and zoom of the moment, while the values and the
// announcement stay the load's. Real time on the event loop: the waits end when what
// is waited for has come, never on a time that is asserted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "ApngWriter.h"
#include "ElementHarness.h"
#include "GifWriter.h"
#include "LocalServer.h"
#include "elements/zvImageVCL.h"
#include "platform/Download.h"
#include "platform/qt/Backend.h"

namespace {

using codec_test::GifAnimation;
using codec_test::SolidFrame;
using codec_test::WriteGif;

constexpr uint32_t kGrey = 0x808080;
// Colour values are 0x00BBGGRR; the GIF's table is 0xRRGGBB.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

struct Area {
  Host host;
  TZVImageVCL image{&host.record};
  Recorder changes;
  LiveDispatch live;

  Area() {
    host.window->SetBounds(0, 0, 400, 300);
    CommonSettings(image);
    image.Width = 400;
    image.Height = 300;
    image.Align = 2;
    image.Color = kGrey;
    image.ImageStretch = true;
    image.Build();
    image.onChange = MakeLink<&Recorder::Receive>(0, changes);
    platform::qt::WidgetOf(host.window)->show();
  }
  void Load(const std::string& address) {
    TData d;
    DataSetStr(d, address);
    image.doLoad(d, 3);
  }
  void Set(void (TZVImageVCL::*input)(TData&, uint16_t), int value) {
    TData d;
    DataSetInt(d, value);
    (image.*input)(d, 0);
  }
  QImage Shot() const { return platform::qt::WidgetOf(image.Panel)->grab().toImage(); }
};

struct Files {
  QTemporaryDir dir;
  std::string Write(const char* name, const std::string& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return ("file://" + path).toStdString();
  }
};

// Runs the event loop until `done` holds, or for `ms` at most; whether it held.
bool Until(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return done();
}

// Red over the whole canvas, then cleared for green on its left half only, then blue:
// 40 x 30, 100 ms a frame.
GifAnimation ThreeColours(std::optional<int> loops) {
  GifAnimation gif;
  gif.width = 40, gif.height = 30;
  gif.globalTable = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  gif.loops = loops;
  gif.frames.push_back(SolidFrame(0, 0, 40, 30, 0, /*to background*/ 2));
  gif.frames.push_back(SolidFrame(0, 0, 20, 30, 1));
  gif.frames.push_back(SolidFrame(0, 0, 40, 30, 2));
  return gif;
}

TEST(ImageAnimation, PlaysItsFramesOverTheBackgroundAndEndsOnTheLast) {
  Files files;
  Area a;
  a.Load(files.Write("three.gif", WriteGif(ThreeColours(std::nullopt))));
  ASSERT_EQ(a.changes.calls.size(), 1u);
  EXPECT_EQ(a.image.Count, 3u);
  EXPECT_EQ(a.image.Source.Pixel(30, 10), kRed);
  // The second frame: green beside the background the first was cleared to.
  ASSERT_TRUE(Until([&] { return a.image.Source.Pixel(5, 5) == kGreen; }));
  EXPECT_EQ(a.image.Source.Pixel(30, 10), kGrey);
  ASSERT_TRUE(Until([&] { return a.image.Source.Pixel(30, 10) == kBlue; }));
  // Played once: the last frame stays, and nothing was announced again.
  EXPECT_FALSE(Until([&] { return a.image.Source.Pixel(30, 10) != kBlue; }, 400));
  EXPECT_EQ(a.changes.calls.size(), 1u);
  EXPECT_EQ(a.image.Count, 3u);
  EXPECT_EQ(a.Shot().pixel(200, 150), qRgb(0, 0, 255)) << "the last frame on the panel";
}

TEST(ImageAnimation, TheModeAndTheZoomActOnThePlayingFrames) {
  Files files;
  Area a;
  a.Load(files.Write("loop.gif", WriteGif(ThreeColours(0))));
  a.Set(&TZVImageVCL::doZoom, 200);
  // Whatever frame comes, it is shown at twice its size in the middle of the panel.
  for (const uint32_t colour : {kBlue, kRed}) {
    ASSERT_TRUE(Until([&] { return a.image.Source.Pixel(30, 10) == colour; }));
    ASSERT_TRUE(Until([&] {
      const QImage shot = a.Shot();
      return shot.pixel(200 + 35, 150) == (colour == kBlue ? qRgb(0, 0, 255) : qRgb(255, 0, 0)) &&
             shot.pixel(200 + 45, 150) == qRgb(0x80, 0x80, 0x80);
    })) << "zoomed, colour "
        << colour;
  }
  a.Set(&TZVImageVCL::doViewMode, TZVImageVCL::Stretch);
  ASSERT_TRUE(Until([&] { return a.image.Source.Pixel(30, 10) == kBlue; }));
  ASSERT_TRUE(Until([&] { return a.Shot().pixel(390, 290) == qRgb(0, 0, 255); }))
      << "stretched over the panel";
  EXPECT_EQ(a.changes.calls.size(), 1u);
}

TEST(ImageAnimation, ANewLoadStopsItAndAFailedOneLeavesItPlaying) {
  Files files;
  Area a;
  a.Load(files.Write("loop.gif", WriteGif(ThreeColours(0))));
  a.Load("file:///nonexistent/picture.gif");
  for (const uint32_t colour : {kBlue, kRed, kBlue})
    ASSERT_TRUE(Until([&] { return a.image.Source.Pixel(30, 10) == colour; }));
  GifAnimation still = ThreeColours(std::nullopt);
  still.frames.resize(1);
  still.frames[0].indices.assign(40 * 30, 3);
  a.Load(files.Write("white.gif", WriteGif(still)));
  EXPECT_EQ(a.changes.calls.size(), 2u);
  EXPECT_FALSE(Until([&] { return a.image.Source.Pixel(30, 10) != 0xFFFFFF; }, 500));
}

TEST(ImageAnimation, AnAnimatedWebpPlaysToo) {
  Files files;
  const std::string dir = files.dir.path().toStdString();
  // Red, then blue over its right half only, for ever.
  const std::string make =
      "cd '" + dir +
      "' && convert -size 40x30 xc:red r.png && convert -size 20x30 xc:blue b.png && " +
      "cwebp -quiet -lossless r.png -o r.webp && cwebp -quiet -lossless b.png -o b.webp && " +
      "webpmux -frame r.webp +100+0+0+0 -frame b.webp +100+20+0+0 -loop 0 -o anim.webp";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  Area a;
  a.Load("file://" + dir + "/anim.webp");
  ASSERT_EQ(a.changes.calls.size(), 1u);
  EXPECT_EQ(a.image.Count, 2u);
  for (const uint32_t colour : {kBlue, kRed, kBlue}) {
    ASSERT_TRUE(Until([&] { return a.image.Source.Pixel(30, 10) == colour; }));
    EXPECT_EQ(a.image.Source.Pixel(5, 10), kRed);
  }
}

TEST(ImageAnimation, ACutAnimatedWebpPlaysItsWholeFramesAndStaysOnTheLast) {
  Files files;
  const std::string dir = files.dir.path().toStdString();
  // Red, then blue over its right half, then green over all of it, for ever: cut ten
  // bytes short of its end, in the green frame.
  const std::string make =
      "cd '" + dir +
      "' && convert -size 40x30 xc:red r.png && convert -size 20x30 xc:blue b.png && " +
      "convert -size 40x30 xc:lime g.png && cwebp -quiet -lossless r.png -o r.webp && " +
      "cwebp -quiet -lossless b.png -o b.webp && cwebp -quiet -lossless g.png -o g.webp && " +
      "webpmux -frame r.webp +100+0+0+0 -frame b.webp +100+20+0+0 -frame g.webp +100+0+0+0 " +
      "-loop 0 -o anim.webp && head -c $(($(stat -c %s anim.webp) - 10)) anim.webp >cut.webp";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  Area a;
  a.Load("file://" + dir + "/cut.webp");
  ASSERT_EQ(a.changes.calls.size(), 1u);
  EXPECT_EQ(a.image.Count, 2u) << "the frames that came whole";
  EXPECT_EQ(a.image.Source.Pixel(30, 10), kRed);
  ASSERT_TRUE(Until([&] { return a.image.Source.Pixel(30, 10) == kBlue; }));
  // Neither the cut frame nor the next loop comes: the last whole frame stays.
  EXPECT_FALSE(Until([&] { return a.image.Source.Pixel(30, 10) != kBlue; }, 500));
  EXPECT_EQ(a.image.Source.Pixel(5, 10), kRed);
}

// Decoded in the decoder program, frame by frame: red, then blue over the right half,
// 100 ms each, for ever. The HEIF sequence comes from our maker, from heif-enc's stills.
TEST(ImageAnimation, AvifAndHeifSequencesAndAnAnimatedJpegXlPlayToo) {
  const struct {
    const char* file;
    const char* make;  // from r.png and b.png
  } cases[] = {
      {"anim.avif", "avifenc -l --timescale 10 r.png b.png anim.avif"},
      {"anim.jxl", "convert -delay 10 r.png b.png -loop 0 anim.gif && cjxl -d 0 anim.gif anim.jxl"},
      {"anim.heic",
       "heif-enc -L -p chroma=444 r.png -o r.heic && heif-enc -L -p chroma=444 b.png -o b.heic && "
       "python3 '" IMAGEVCL_MAKE_HEIF_SEQUENCE "' anim.heic 10 1 r.heic 1 b.heic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Files files;
    const std::string dir = files.dir.path().toStdString();
    const std::string make = "cd '" + dir +
                             "' && convert -size 64x64 xc:red PNG24:r.png && convert r.png "
                             "-fill blue -draw 'rectangle 32,0 63,63' PNG24:b.png && " +
                             c.make + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    Area a;
    a.Load("file://" + dir + "/" + c.file);
    ASSERT_EQ(a.changes.calls.size(), 1u);
    EXPECT_EQ(a.image.Count, 2u);
    // Lossy only by the YCbCr of a HEIC's samples: within two levels.
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 2)
          return false;
      return true;
    };
    for (const uint32_t colour : {kBlue, kRed, kBlue}) {
      ASSERT_TRUE(Until([&] { return near(a.image.Source.Pixel(40, 10), colour); }));
      EXPECT_TRUE(near(a.image.Source.Pixel(5, 10), kRed));
    }
    EXPECT_EQ(a.changes.calls.size(), 1u);
  }
}

TEST(ImageAnimation, AnAnimatedPngPlaysToo) {
  // Streamed as it arrives, its body is kept for the frames after the first: red, then
  // blue over the right half, for ever. 0xAARRGGBB here.
  std::vector<codec_test::ApngFrame> frames = {
      codec_test::SolidApngFrame(0, 0, 40, 30, 0xFFFF0000),
      codec_test::SolidApngFrame(20, 0, 20, 30, 0xFF0000FF)};
  const std::vector<uint8_t> png = codec_test::WriteApng(40, 30, frames, 0);
  Files files;
  Area a;
  a.Load(files.Write("anim.png", std::string(png.begin(), png.end())));
  ASSERT_EQ(a.changes.calls.size(), 1u);
  EXPECT_EQ(a.image.Count, 2u);
  for (const uint32_t colour : {kBlue, kRed, kBlue}) {
    ASSERT_TRUE(Until([&] { return a.image.Source.Pixel(30, 10) == colour; }));
    EXPECT_EQ(a.image.Source.Pixel(5, 10), kRed);
  }
}

TEST(ImageAnimation, AnAnimatedPngsOwnDefaultImageIsShownAtTheLoadOnly) {
  // Green is the default image, no frame of the animation: red, then blue, played twice.
  std::vector<codec_test::ApngFrame> frames = {
      codec_test::SolidApngFrame(0, 0, 40, 30, 0xFFFF0000),
      codec_test::SolidApngFrame(0, 0, 40, 30, 0xFF0000FF)};
  for (auto& f : frames) f.delayNum = 2;  // 200 ms each
  const codec_test::ApngFrame green = codec_test::SolidApngFrame(0, 0, 40, 30, 0xFF00FF00);
  const std::vector<uint8_t> png = codec_test::WriteApng(40, 30, frames, 2, &green);
  Files files;
  Area a;
  a.Load(files.Write("default.png", std::string(png.begin(), png.end())));
  EXPECT_EQ(a.image.Count, 2u);
  std::vector<uint32_t> shown = {a.image.Source.Pixel(20, 15)};
  Until(
      [&] {
        const uint32_t now = a.image.Source.Pixel(20, 15);
        if (now != shown.back()) shown.push_back(now);
        return a.image.Playing == nullptr || shown.size() > 5;
      },
      2000);
  EXPECT_EQ(shown, (std::vector<uint32_t>{kGreen, kRed, kBlue, kRed, kBlue}));
}

TEST(ImageAnimation, PagesAndIconImagesStandStill) {
  Files files;
  const std::string dir = files.dir.path().toStdString();
  const std::string make = "cd '" + dir +
                           "' && convert -size 40x30 xc:red xc:blue pages.tif && "
                           "convert -size 32x32 xc:red -size 16x16 xc:blue icon.ico";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;
  for (const char* name : {"pages.tif", "icon.ico"}) {
    Area a;
    a.Load("file://" + dir + "/" + name);
    EXPECT_EQ(a.image.Count, 2u) << name;
    EXPECT_FALSE(a.image.Playing) << name;
  }
}

TEST(ImageAnimation, TheWaitOfALoadKeepsPlayingIt) {
  setenv("no_proxy", "127.0.0.1", 1);
  LocalServer server;
  server.Route("/stall", {"", 0, true});
  const platform::DownloadSettings saved = platform::Download::Settings();
  platform::Download::Settings().stallTimeoutMs = 1500;
  Files files;
  Area a;
  a.Load(files.Write("loop.gif", WriteGif(ThreeColours(0))));
  // What the picture shows while the next load waits for a server that says nothing.
  std::set<uint32_t> seen;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] { seen.insert(a.image.Source.Pixel(30, 10)); });
  look.start(20);
  a.Load(server.Url("/stall"));
  look.stop();
  platform::Download::Settings() = saved;
  EXPECT_EQ(a.changes.calls.size(), 1u) << "the load failed";
  EXPECT_GE(seen.size(), 2u) << "the frames went on during the wait";
}

TEST(ImageAnimation, AHiddenWindowPlaysNothingUntilShownAgain) {
  Files files;
  Area a;
  a.Load(files.Write("loop.gif", WriteGif(ThreeColours(0))));
  ASSERT_TRUE(Until([&] { return a.image.Source.Pixel(30, 10) == kBlue; }));
  platform::qt::WidgetOf(a.host.window)->hide();
  QCoreApplication::processEvents();
  const uint32_t hidden = a.image.Source.Pixel(30, 10);
  EXPECT_FALSE(Until([&] { return a.image.Source.Pixel(30, 10) != hidden; }, 600));
  platform::qt::WidgetOf(a.host.window)->show();
  EXPECT_TRUE(Until([&] { return a.image.Source.Pixel(30, 10) != hidden; }));
}

}  // namespace
