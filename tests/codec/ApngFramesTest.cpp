#include "CanvasLetters.h"
#include "platform/codec/png/ApngFrames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ApngWriter.h"
#include "platform/codec/png/PngDecoder.h"

namespace codec_test {
namespace {

using platform::codec::AnimationFrame;
using platform::codec::ApngFrames;
using platform::codec::DecodeOptions;

constexpr uint32_t kBackground = 0x404040;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// 2 x 2, clear on the left and blue on the right.
ApngFrame HalfBlue(uint32_t left, uint8_t dispose, uint8_t blend) {
  ApngFrame f = SolidApngFrame(left, 0, 2, 2, kBlue, dispose, blend);
  f.pixels[0] = f.pixels[2] = 0;
  return f;
}

// Red, cleared after it; green on the left half; the half-blue frame over it, put back
// as it was after it; the half-blue frame replacing what is in the middle.
std::string Animation() {
  std::vector<ApngFrame> frames = {SolidApngFrame(0, 0, 4, 2, kRed, 1),
                                   SolidApngFrame(0, 0, 2, 2, kGreen), HalfBlue(0, 2, 1),
                                   HalfBlue(1, 0, 0)};
  frames[1].delayNum = 2, frames[1].delayDen = 100;
  frames[2].delayNum = 0, frames[2].delayDen = 0;
  frames[3].delayNum = 30, frames[3].delayDen = 0;  // a denominator of 0 is 100
  const std::vector<uint8_t> png = WriteApng(4, 2, frames, 2);
  return std::string(png.begin(), png.end());
}

TEST(ApngFrames, DisposeAndBlendComposeEachFrameAsItsControlSays) {
  for (const std::optional<uint32_t> background :
       {std::optional<uint32_t>(), std::optional(kBackground)}) {
    SCOPED_TRACE(background ? "over a background" : "with alpha");
    std::unique_ptr<ApngFrames> frames = ApngFrames::Open(Animation(), Over(background));
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->Plays(), 2u);
    for (int loop = 0; loop < 2; ++loop) {
      std::vector<std::string> shown;
      std::vector<int> delays;
      std::vector<bool> ends;
      while (std::optional<AnimationFrame> frame = frames->Next()) {
        shown.push_back(CanvasLetters(frame->canvas, background));
        delays.push_back(frame->delayMs);
        ends.push_back(frame->endsLoop);
      }
      EXPECT_EQ(shown,
                (std::vector<std::string>{"RRRR/RRRR", "GG../GG..", "GB../GB..", "G.B./G.B."}));
      EXPECT_EQ(delays, (std::vector<int>{100, 20, 100, 300}));
      EXPECT_EQ(ends, (std::vector<bool>{false, false, false, true}));
      EXPECT_FALSE(frames->Broken());
      frames->Rewind();
    }
  }
}

// The canvas is kept from loop to loop and each frame may be written into one handed
// out before: neither may show through.
TEST(ApngFrames, EachLoopStartsClearedAndACanvasGivenBackIsWrittenWhole) {
  const std::vector<ApngFrame> list = {SolidApngFrame(0, 0, 1, 1, kRed),
                                       SolidApngFrame(1, 0, 1, 1, kGreen),
                                       SolidApngFrame(2, 0, 1, 1, kBlue, /*back*/ 2)};
  const std::vector<uint8_t> png = WriteApng(3, 1, list, 0);
  for (const std::optional<uint32_t> background :
       {std::optional<uint32_t>(), std::optional(kBackground)}) {
    SCOPED_TRACE(background ? "over a background" : "with alpha");
    std::unique_ptr<ApngFrames> frames =
        ApngFrames::Open(std::string(png.begin(), png.end()), Over(background));
    ASSERT_TRUE(frames);
    for (int loop = 0; loop < 3; ++loop) {
      SCOPED_TRACE(loop);
      std::vector<std::string> shown;
      const uint32_t* givenBack = nullptr;
      while (std::optional<AnimationFrame> frame = frames->Next()) {
        shown.push_back(CanvasLetters(frame->canvas, background));
        if (givenBack != nullptr) {
          EXPECT_EQ(frame->canvas.Data(), givenBack);
        }
        // The first loop keeps its canvases: each frame is made afresh.
        if (loop > 0) {
          givenBack = frame->canvas.Data();
          frames->Spare()->Give(std::move(frame->canvas));
        }
      }
      EXPECT_EQ(shown, (std::vector<std::string>{"R..", "RG.", "RGB"}));
      frames->Rewind();
    }
  }
}

// A frame covering the whole canvas replaces it, or is blended over it, and is put back
// after it as any other.
TEST(ApngFrames, AFrameOverTheWholeCanvasReplacesItOrIsBlendedOverIt) {
  for (const uint8_t blend : {0, 1}) {
    SCOPED_TRACE(blend);
    ApngFrame holed = SolidApngFrame(0, 0, 2, 1, kGreen, 0, blend);
    holed.pixels[0] = 0;
    ApngFrame first = holed;  // over the cleared canvas both leave the hole
    const std::vector<uint8_t> png =
        WriteApng(2, 1,
                  {first, SolidApngFrame(0, 0, 2, 1, kRed),
                   SolidApngFrame(0, 0, 2, 1, kBlue, /*back*/ 2), holed},
                  1);
    std::unique_ptr<ApngFrames> frames =
        ApngFrames::Open(std::string(png.begin(), png.end()), Over(kBackground));
    ASSERT_TRUE(frames);
    std::vector<std::string> shown;
    while (std::optional<AnimationFrame> frame = frames->Next())
      shown.push_back(CanvasLetters(frame->canvas, kBackground));
    EXPECT_EQ(shown, (std::vector<std::string>{".G", "RR", "BB", blend == 0 ? ".G" : "RG"}));
  }
}

// The first frame, shown by the load, passed over: the frames after it are the same,
// whether the second needs the first (drawn over part of it, or blended over all of it)
// or replaces all of it, and so in the loops after.
TEST(ApngFrames, PassingTheFirstFrameLeavesTheOthersAsTheyWere) {
  ApngFrame holed = SolidApngFrame(0, 0, 2, 1, kGreen, 0, 1);
  holed.pixels[0] = 0;
  const std::vector<std::vector<ApngFrame>> animations = {
      {SolidApngFrame(0, 0, 2, 1, kRed), SolidApngFrame(1, 0, 1, 1, kBlue)},
      {SolidApngFrame(0, 0, 2, 1, kRed), holed},
      {SolidApngFrame(0, 0, 2, 1, kRed), SolidApngFrame(0, 0, 2, 1, kBlue),
       SolidApngFrame(0, 0, 2, 1, kGreen)},
  };
  for (const auto& list : animations) {
    SCOPED_TRACE(list.size());
    const std::vector<uint8_t> png = WriteApng(2, 1, list, 0);
    const std::string body(png.begin(), png.end());
    std::vector<std::string> expected, got;
    std::unique_ptr<ApngFrames> all = ApngFrames::Open(body, Over(kBackground));
    std::unique_ptr<ApngFrames> passed = ApngFrames::Open(body, Over(kBackground));
    ASSERT_TRUE(all && passed);
    ASSERT_TRUE(all->Next());
    const std::optional<AnimationFrame> first = passed->PassFirst();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->delayMs, 100);
    for (int loop = 0; loop < 2; ++loop) {
      while (std::optional<AnimationFrame> frame = all->Next())
        expected.push_back(CanvasLetters(frame->canvas, kBackground));
      while (std::optional<AnimationFrame> frame = passed->Next())
        got.push_back(CanvasLetters(frame->canvas, kBackground));
      all->Rewind();
      passed->Rewind();
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.size(), 2 * list.size() - 1);
  }
}

// Over a background, each frame is exactly the frame with alpha put over it, whether
// the frame is composed on the canvas and put over it after or, replacing all of the
// canvas, decoded over it at once.
TEST(ApngFrames, FramesOverABackgroundAreTheFramesWithAlphaPutOverIt) {
  // Translucent levels of every kind, clear pixels and opaque ones.
  const auto shaded = [](uint32_t left, uint32_t width, uint8_t blend, uint32_t seed) {
    ApngFrame f = SolidApngFrame(left, 0, width, 3, 0, 0, blend);
    for (uint32_t& p : f.pixels) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t a = (seed >> 8) % 5 == 0 ? 255 : (seed >> 24);
      p = a << 24 | (seed & 0xFFFFFF);
    }
    return f;
  };
  const std::vector<std::vector<ApngFrame>> animations = {
      {shaded(0, 7, 0, 1), shaded(0, 7, 0, 2), shaded(0, 7, 0, 3)},
      {shaded(0, 7, 0, 4), shaded(2, 3, 1, 5), shaded(0, 7, 1, 6), shaded(0, 7, 0, 7)},
  };
  for (const auto& list : animations) {
    SCOPED_TRACE(list.size());
    const std::vector<uint8_t> png = WriteApng(7, 3, list, 0);
    const std::string body(png.begin(), png.end());
    std::unique_ptr<ApngFrames> straight = ApngFrames::Open(body, Over(std::nullopt));
    std::unique_ptr<ApngFrames> over = ApngFrames::Open(body, Over(0x336699));
    ASSERT_TRUE(straight && over);
    for (size_t i = 0; i < 2 * list.size(); ++i) {
      SCOPED_TRACE(i);
      if (i == list.size()) straight->Rewind(), over->Rewind();
      std::optional<AnimationFrame> a = straight->Next(), b = over->Next();
      ASSERT_TRUE(a && b);
      platform::codec::ComposeOver(a->canvas, 0x336699);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
          ASSERT_EQ(b->canvas.Row(y)[x], a->canvas.Row(y)[x]) << x << "," << y;
    }
  }
}

TEST(ApngFrames, TheFirstFrameIsThePicturesOwn) {
  // The frames' first canvas is what the PNG unit shows as the picture.
  const std::string body = Animation();
  const auto picture = platform::codec::PngFormatDecoder().Decode(
      {reinterpret_cast<const uint8_t*>(body.data()), body.size()}, Over(kBackground));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->frames, 4u);
  std::unique_ptr<ApngFrames> frames = ApngFrames::Open(body, Over(kBackground));
  ASSERT_TRUE(frames);
  const auto first = frames->Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(CanvasLetters(first->canvas, kBackground), CanvasLetters(picture->pixels, kBackground));
}

TEST(ApngFrames, ACutBodyEndsOnTheLastWholeFrameAndFramesPastTheCanvasAreCut) {
  const std::string body = Animation();
  // The last fdAT begins where the half-blue frame's data begins the second time.
  const size_t lastData = body.rfind("fdAT");
  for (const size_t cut : {lastData + 10, lastData - 20}) {
    std::unique_ptr<ApngFrames> frames = ApngFrames::Open(body.substr(0, cut), {});
    ASSERT_TRUE(frames);
    int count = 0;
    while (frames->Next()) ++count;
    EXPECT_EQ(count, 3) << cut;
    EXPECT_TRUE(frames->Broken());
  }
  const std::vector<uint8_t> past =
      WriteApng(4, 2,
                {SolidApngFrame(0, 0, 4, 2, kRed), SolidApngFrame(3, 1, 5, 5, kBlue),
                 SolidApngFrame(9, 9, 2, 2, kGreen)},
                0);
  std::unique_ptr<ApngFrames> frames = ApngFrames::Open(std::string(past.begin(), past.end()), {});
  ASSERT_TRUE(frames);
  std::vector<std::string> shown;
  while (std::optional<AnimationFrame> frame = frames->Next())
    shown.push_back(CanvasLetters(frame->canvas, {}));
  EXPECT_EQ(shown, (std::vector<std::string>{"RRRR/RRRR", "RRRR/RRRB", "RRRR/RRRB"}));
}

TEST(ApngFrames, OnlyAnAnimationWithinTheLimitOpens) {
  const std::string body = Animation();
  DecodeOptions options;
  options.maxPixelBytes = 4 * 4 * 2 * 4 - 1;  // four canvases of 4 x 2
  EXPECT_FALSE(ApngFrames::Open(body, options));
  options.maxPixelBytes += 1;
  EXPECT_TRUE(ApngFrames::Open(body, options));
  const std::vector<uint8_t> still = WriteApng(4, 2, {}, 0);
  std::string plain(still.begin(), still.end());
  plain.erase(plain.find("acTL") - 4, 20);  // no acTL: a still
  EXPECT_FALSE(ApngFrames::Open(plain, {}));
}

}  // namespace
}  // namespace codec_test
