// What a load tells the window of a picture while its body arrives: the rows a stream
// decoder has made final, copied (reduced for a large picture) at a pace, and the share
// received while no row is.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <chrono>
#include <thread>

#include "platform/core/ArrivalFeed.h"
#include "platform/qt/Backend.h"

namespace {

using platform::ArrivalFeed;
using platform::codec::PixelBuffer;

constexpr uint32_t kBackground = 0x204060;

// A decoder whose first `rows` rows are final.
class RowsSoFar final : public platform::codec::StreamDecoder {
 public:
  RowsSoFar(int w, int h) : pixels(PixelBuffer::Allocate(w, h)) {}
  bool Feed(std::span<const uint8_t>) override { return true; }
  std::optional<platform::codec::Picture> Finish() override { return std::nullopt; }
  platform::codec::Arrival Arrived() override { return {&pixels, rows, 0}; }
  PixelBuffer pixels;
  int rows = 0;
};

struct Told final : platform::PictureArrival {
  void Rows(const platform::Bitmap& p, int r, platform::Size w) override {
    picture = platform::qt::ImageOf(p).copy();
    rows = r;
    whole = w;
    ++calls;
  }
  void Received(int64_t r, int64_t l) override {
    received = r;
    length = l;
    ++calls;
  }
  QImage picture;
  int rows = 0, calls = 0;
  platform::Size whole{};
  int64_t received = 0, length = 0;
};

// The toolkit's loop runs past the next pace, when the window is told.
void Paced() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ArrivalFeed::kPace.count() + 30) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Each pixel's blue a level above or below its block's, in turn, so that a reduction's
// means are the block's own level and a sampled pixel is not.
uint32_t Word(int x, int y) {
  const uint32_t level = static_cast<uint32_t>((x / 4 + y / 4) % 200 + 20);
  return 0xFF000000u | level << 16 | level << 8 | (x % 2 == 0 ? level - 1 : level + 1);
}

TEST(ArrivalFeed, TellsTheShareUntilRowsThenTheRowsCopiedOrReduced) {
  const struct {
    int width, height, scale;
  } cases[] = {{1000, 1000, 1}, {2400, 1800, ArrivalFeed::kReduction}};
  for (const auto& c : cases) {
    RowsSoFar stream(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) stream.pixels.Row(y)[x] = Word(x, y);
    Told told;
    ArrivalFeed feed(told, kBackground);
    feed.Begin(5000);
    feed.Came(1000, &stream);  // no row yet: the share, once the pace comes
    QCoreApplication::processEvents();
    EXPECT_EQ(told.calls, 0);
    Paced();
    EXPECT_EQ(told.received, 1000);
    EXPECT_EQ(told.length, 5000);
    EXPECT_TRUE(told.picture.isNull());

    stream.rows = c.height / 2 + 1;
    feed.Came(1000, &stream);
    Paced();
    ASSERT_FALSE(told.picture.isNull()) << c.width;
    EXPECT_EQ(told.whole, (platform::Size{c.width, c.height}));
    EXPECT_EQ(told.picture.width(), c.width / c.scale);
    EXPECT_EQ(told.picture.height(), c.height / c.scale);
    EXPECT_EQ(told.rows, (c.height / 2 + 1) / c.scale);
    for (const int y : {0, told.rows - 1})
      for (const int x : {0, 1, told.picture.width() - 1}) {
        const uint32_t expected =
            c.scale == 1 ? Word(x, y) : Word(x * c.scale, y * c.scale) & 0xFFFF00u;
        const uint32_t shown = told.picture.pixel(x, y) & 0xFFFFFFu;
        if (c.scale == 1)
          EXPECT_EQ(shown, expected & 0xFFFFFFu) << x << "," << y;
        else  // the block's mean: the blue of its level, between the pixels' own
          EXPECT_EQ(shown, expected | (expected >> 8 & 0xFF)) << x << "," << y;
      }
    // Below the rows: the background.
    EXPECT_EQ(told.picture.pixel(0, told.rows) & 0xFFFFFFu, kBackground);
    feed.End();
    feed.Came(1000, &stream);
    const int calls = told.calls;
    Paced();
    EXPECT_EQ(told.calls, calls);  // nothing after the end
  }
}

}  // namespace
