#include "CanvasLetters.h"
#include "platform/codec/GifFrames.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <random>
#include <string>
#include <vector>

#include "GifWriter.h"
#include "TestPictures.h"

namespace codec_test {
namespace {

using platform::codec::AnimationFrame;
using platform::codec::DecodeOptions;
using platform::codec::GifFrames;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr uint32_t kBackground = 0x404040;

GifAnimation FourColours(int width, int height) {
  GifAnimation gif;
  gif.width = width, gif.height = height;
  gif.globalTable = {kRed, kGreen, kBlue, kWhite};
  return gif;
}

std::vector<std::string> AllFrames(GifFrames& frames, std::optional<uint32_t> background) {
  std::vector<std::string> out;
  while (std::optional<AnimationFrame> frame = frames.Next())
    out.push_back(CanvasLetters(frame->canvas, background));
  return out;
}

TEST(GifFrames, ComposesEachFrameAsTheOneBeforeItSaysToDisposeOfIt) {
  GifAnimation gif = FourColours(4, 2);
  gif.frames.push_back(SolidFrame(0, 0, 4, 2, 0, /*leave*/ 1));
  gif.frames.push_back(SolidFrame(0, 0, 2, 2, 1, /*to background*/ 2));
  gif.frames.push_back(SolidFrame(2, 0, 2, 2, 2, /*to previous*/ 3));
  GifFrame holed = SolidFrame(2, 1, 2, 1, 3);
  holed.indices[0] = 0;
  holed.transparent = 0;  // leaves what the restored canvas has there
  gif.frames.push_back(holed);
  const std::string body = WriteGif(gif);
  for (const std::optional<uint32_t> background :
       {std::optional<uint32_t>(), std::optional(kBackground)}) {
    SCOPED_TRACE(background ? "over a background" : "with alpha");
    std::unique_ptr<GifFrames> frames = GifFrames::Open(body, Over(background));
    ASSERT_TRUE(frames);
    EXPECT_EQ(AllFrames(*frames, background),
              (std::vector<std::string>{"RRRR/RRRR", "GGRR/GGRR", "..BB/..BB", "..RR/..RW"}));
    EXPECT_FALSE(frames->Broken());
  }
}

TEST(GifFrames, DisposalToPreviousOfTheFirstFrameLeavesTheEmptyCanvas) {
  GifAnimation gif = FourColours(2, 1);
  gif.frames.push_back(SolidFrame(0, 0, 1, 1, 0, 3));
  gif.frames.push_back(SolidFrame(1, 0, 1, 1, 1));
  std::unique_ptr<GifFrames> frames = GifFrames::Open(WriteGif(gif), Over(kBackground));
  ASSERT_TRUE(frames);
  EXPECT_EQ(AllFrames(*frames, kBackground), (std::vector<std::string>{"R.", ".G"}));
}

TEST(GifFrames, DelaysPlayAsBrowsersPlayThemAndTheLoopCountCountsRepeats) {
  struct DelayCase {
    int cs, ms;
  };
  for (const DelayCase c : {DelayCase{0, 100}, {1, 100}, {2, 20}, {7, 70}, {65535, 655350}}) {
    GifAnimation gif = FourColours(1, 1);
    gif.frames.push_back(SolidFrame(0, 0, 1, 1, 0, 0, c.cs));
    std::unique_ptr<GifFrames> frames = GifFrames::Open(WriteGif(gif), Over(kBackground));
    ASSERT_TRUE(frames);
    const std::optional<AnimationFrame> frame = frames->Next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->delayMs, c.ms) << c.cs << " cs";
  }
  {
    // No graphic control at all: no delay, played as one of 0.
    GifAnimation gif = FourColours(1, 1);
    gif.frames.push_back(SolidFrame(0, 0, 1, 1, 0));
    gif.frames.back().control = false;
    std::unique_ptr<GifFrames> frames = GifFrames::Open(WriteGif(gif), Over(kBackground));
    ASSERT_TRUE(frames);
    const std::optional<AnimationFrame> frame = frames->Next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->delayMs, 100) << "without a graphic control";
  }
  struct LoopCase {
    std::optional<int> loops;
    uint32_t plays;
  };
  for (const LoopCase c : {LoopCase{std::nullopt, 1}, {0, 0}, {1, 2}, {2, 3}, {65535, 65536}}) {
    GifAnimation gif = FourColours(1, 1);
    gif.loops = c.loops;
    gif.frames.push_back(SolidFrame(0, 0, 1, 1, 0));
    gif.frames.push_back(SolidFrame(0, 0, 1, 1, 1));
    std::unique_ptr<GifFrames> frames = GifFrames::Open(WriteGif(gif), Over(kBackground));
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->Plays(), c.plays) << c.loops.value_or(-1);
  }
}

TEST(GifFrames, TellsTheLastFrameOfALoopAndRewindsToTheFirst) {
  GifAnimation gif = FourColours(2, 1);
  gif.frames.push_back(SolidFrame(0, 0, 2, 1, 0));
  gif.frames.push_back(SolidFrame(1, 0, 1, 1, 1, 2));
  gif.frames.push_back(SolidFrame(0, 0, 1, 1, 2));
  std::unique_ptr<GifFrames> frames = GifFrames::Open(WriteGif(gif), Over(kBackground));
  ASSERT_TRUE(frames);
  for (int loop = 0; loop < 2; ++loop) {
    SCOPED_TRACE(loop);
    std::vector<std::string> shown;
    std::vector<bool> ends;
    while (std::optional<AnimationFrame> frame = frames->Next()) {
      shown.push_back(CanvasLetters(frame->canvas, kBackground));
      ends.push_back(frame->endsLoop);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"RR", "RG", "B."}));
    EXPECT_EQ(ends, (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(frames->Broken());
    frames->Rewind();
  }
}

// The canvas is kept from loop to loop and each frame may be written into one handed
// out before: neither may show through.
TEST(GifFrames, EachLoopStartsClearedAndACanvasGivenBackIsWrittenWhole) {
  GifAnimation gif = FourColours(3, 1);
  gif.frames.push_back(SolidFrame(0, 0, 1, 1, 0, /*leave*/ 1));
  gif.frames.push_back(SolidFrame(1, 0, 1, 1, 1, /*to background*/ 2));
  gif.frames.push_back(SolidFrame(2, 0, 1, 1, 2, /*leave*/ 1));
  std::unique_ptr<GifFrames> frames = GifFrames::Open(WriteGif(gif), Over(kBackground));
  ASSERT_TRUE(frames);
  const std::vector<std::string> expected = {"R..", "RG.", "R.B"};
  EXPECT_EQ(AllFrames(*frames, kBackground), expected);
  for (int loop = 1; loop < 3; ++loop) {
    SCOPED_TRACE(loop);
    frames->Rewind();
    std::vector<std::string> shown;
    const uint32_t* givenBack = nullptr;
    while (std::optional<AnimationFrame> frame = frames->Next()) {
      shown.push_back(CanvasLetters(frame->canvas, kBackground));
      if (givenBack != nullptr) {
        EXPECT_EQ(frame->canvas.Data(), givenBack);
      }
      givenBack = frame->canvas.Data();
      frames->Spare()->Give(std::move(frame->canvas));
    }
    EXPECT_EQ(shown, expected);
  }
}

TEST(GifFrames, ATruncatedBodyEndsOnTheLastWholeFrameForGood) {
  GifAnimation gif = FourColours(16, 16);
  gif.frames.push_back(SolidFrame(0, 0, 16, 16, 0));
  GifFrame noisy = SolidFrame(0, 0, 16, 16, 0);
  std::mt19937 random(7);
  for (uint8_t& index : noisy.indices) index = static_cast<uint8_t>(random() % 4);
  gif.frames.push_back(noisy);
  gif.frames.push_back(SolidFrame(0, 0, 16, 16, 1));
  const std::string whole = WriteGif(gif);
  const std::string oneFrame = WriteGif({16, 16, gif.globalTable, {}, {gif.frames[0]}});
  const size_t secondStarts = oneFrame.size() - 1;  // its trailer
  const std::string twoFrames = WriteGif({16, 16, gif.globalTable, {}, {gif.frames[0], noisy}});
  const size_t thirdStarts = twoFrames.size() - 1;
  struct Cut {
    size_t size;
    size_t whole;  // frames that still come
  };
  for (const Cut cut : {Cut{secondStarts + 12, 1},
                        {secondStarts + 30, 1},
                        {thirdStarts - 1, 1},
                        {thirdStarts + 14, 2},
                        {whole.size() - 1, 3}}) {
    SCOPED_TRACE(cut.size);
    std::unique_ptr<GifFrames> frames =
        GifFrames::Open(whole.substr(0, cut.size), Over(kBackground));
    ASSERT_TRUE(frames);
    size_t count = 0;
    while (frames->Next()) ++count;
    EXPECT_EQ(count, cut.whole);
    EXPECT_TRUE(frames->Broken());
    EXPECT_FALSE(frames->Next());
  }
}

TEST(GifFrames, FramesPastTheCanvasAreCutToIt) {
  GifAnimation gif = FourColours(4, 4);
  gif.frames.push_back(SolidFrame(2, 3, 4, 4, 3));
  gif.frames.push_back(SolidFrame(10, 10, 3, 3, 1, 2));
  gif.frames.push_back(SolidFrame(65000, 0, 535, 2, 2));
  GifFrame wide = SolidFrame(1, 0, 2000, 1, 0, 3);
  wide.interlaced = true;
  gif.frames.push_back(wide);
  std::unique_ptr<GifFrames> frames = GifFrames::Open(WriteGif(gif), Over(kBackground));
  ASSERT_TRUE(frames);
  EXPECT_EQ(AllFrames(*frames, kBackground),
            (std::vector<std::string>{"..../..../..../..WW", "..../..../..../..WW",
                                      "..../..../..../..WW", ".RRR/..../..../..WW"}));
}

TEST(GifFrames, ThreeCanvasesPastTheLimitAreRefusedBeforeAnyIsMade) {
  GifAnimation gif = FourColours(100, 100);
  gif.frames.push_back(SolidFrame(0, 0, 1, 1, 0));
  const std::string body = WriteGif(gif);
  DecodeOptions options;
  options.maxPixelBytes = 3 * 100 * 100 * 4 - 1;
  EXPECT_FALSE(GifFrames::Open(body, options));
  options.maxPixelBytes += 1;
  EXPECT_TRUE(GifFrames::Open(body, options));
  EXPECT_FALSE(GifFrames::Open(body.substr(0, 12), {})) << "a header cut short";
  EXPECT_FALSE(GifFrames::Open("\x89PNG\r\n\x1A\n and more bytes", {}));
}

// Qt's reader composes a GIF's frames too: every frame of ours is the same picture.
void ExpectFramesAsQtReadsThem(const std::string& body, int expectedFrames) {
  QByteArray bytes(body.data(), static_cast<qsizetype>(body.size()));
  QImageReader reader;
  QBuffer buffer(&bytes);
  reader.setDevice(&buffer);
  reader.setFormat("gif");
  std::unique_ptr<GifFrames> frames = GifFrames::Open(body, {});
  ASSERT_TRUE(frames);
  int n = 0;
  while (std::optional<AnimationFrame> frame = frames->Next()) {
    SCOPED_TRACE(n);
    const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(expected.isNull());
    ASSERT_EQ(expected.width(), frame->canvas.Width());
    ASSERT_EQ(expected.height(), frame->canvas.Height());
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
      for (int x = 0; x < expected.width(); ++x)
        differing += reinterpret_cast<const uint32_t*>(expected.constScanLine(y))[x] !=
                     frame->canvas.Row(y)[x];
    EXPECT_EQ(differing, 0);
    ++n;
  }
  EXPECT_EQ(n, expectedFrames);
  EXPECT_FALSE(frames->Broken());
}

TEST(GifFrames, DecodesCompressedFramesAsQtsReaderDoes) {
  // Many colours in runs and noise, so that the codes grow to 12 bits and the table is
  // cleared; one frame interlaced, one with a table of its own.
  GifAnimation gif;
  gif.width = 97, gif.height = 61;
  std::mt19937 random(3);
  for (int i = 0; i < 256; ++i) gif.globalTable.push_back(random() & 0xFFFFFF);
  for (int f = 0; f < 3; ++f) {
    GifFrame frame = SolidFrame(f * 5, f * 3, 97 - f * 10, 61 - f * 6, 0, 1);
    for (size_t i = 0; i < frame.indices.size(); ++i)
      frame.indices[i] =
          static_cast<uint8_t>(f == 1 ? random() : (i / 7) * (f + 1) % (f == 2 ? 8 : 256));
    frame.interlaced = f == 1;
    if (f == 2) frame.localTable = {kRed, kGreen, kBlue, kWhite, 0x123456, 0x654321, 0, 0xABCDEF};
    if (f == 2) frame.transparent = 5;
    gif.frames.push_back(frame);
  }
  ExpectFramesAsQtReadsThem(WriteGif(gif), 3);
  // And as an encoder of its own writes them.
  const Bytes made = Encode(
      "convert -seed 4 -size 64x40 plasma:fractal -delay 4 plasma:fractal "
      "-page +8+6 -size 30x20 xc:red -loop 0 plasma.gif",
      "plasma.gif");
  ExpectFramesAsQtReadsThem(std::string(made.begin(), made.end()), 3);
}

}  // namespace
}  // namespace codec_test
