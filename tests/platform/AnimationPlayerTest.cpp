#include "platform/core/AnimationPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using platform::AnimationPlayer;
using platform::codec::AnimationFrame;
using platform::codec::PixelBuffer;

// Frames of 1 x 1 whose one pixel is the frame's number, with the delays given; the
// frame numbered `breaksAt` does not decode. Unless `tellsEnd` is off, the last frame of
// a loop says so (as a GIF's does); else the loop's end shows only when it has come.
class ScriptedFrames final : public platform::codec::FrameSource {
 public:
  ScriptedFrames(std::vector<int> delays, uint32_t plays, int breaksAt = -1, bool tellsEnd = true)
      : delays_(std::move(delays)), breaksAt_(breaksAt), tellsEnd_(tellsEnd) {
    plays_ = plays;
  }

  std::optional<AnimationFrame> Next() override {
    if (broken_ || at_ == delays_.size()) return std::nullopt;
    if (static_cast<int>(at_) == breaksAt_) {
      broken_ = true;
      return std::nullopt;
    }
    ++decoded;
    AnimationFrame frame;
    if (Spare()->Holds()) ++intoGivenBack;
    frame.canvas = CanvasToHandOut(1, 1);
    frame.canvas.Row(0)[0] = static_cast<uint32_t>(at_);
    frame.delayMs = delays_[at_];
    frame.endsLoop = ++at_ == delays_.size() && tellsEnd_;
    return frame;
  }
  void Rewind() override { at_ = 0; }

  std::atomic<int> decoded{0};
  std::atomic<int> intoGivenBack{0};  // frames written into a canvas given back

 private:
  std::vector<int> delays_;
  int breaksAt_;
  bool tellsEnd_;
  size_t at_ = 0;
};

constexpr int64_t kStart = 1000;

struct Playing {
  explicit Playing(std::vector<int> delays, uint32_t plays = 0, int breaksAt = -1,
                   bool tellsEnd = true) {
    auto source = std::make_unique<ScriptedFrames>(std::move(delays), plays, breaksAt, tellsEnd);
    frames = source.get();
    player = std::make_unique<AnimationPlayer>(
        std::move(source), [this] { return now; }, [this] { ++told; });
    // The first frame stands shown by the load: it only sets when the second is due.
    player->WaitIdle();
    EXPECT_FALSE(player->Tick());
  }
  // The number of the frame shown at `at`, or -1 for none.
  int TickAt(int64_t at) {
    now = at;
    player->WaitIdle();
    const std::optional<PixelBuffer> canvas = player->Tick();
    return canvas ? static_cast<int>(canvas->Row(0)[0]) : -1;
  }
  int64_t Due() {
    player->WaitIdle();
    return player->NextDue().value_or(-1);
  }

  int64_t now = kStart;
  std::atomic<int> told{0};
  ScriptedFrames* frames = nullptr;
  std::unique_ptr<AnimationPlayer> player;
};

TEST(AnimationPlayer, EachFrameIsDueAtTheSumOfTheDelaysBeforeItFromTheStart) {
  const std::vector<int> delays = {30, 50, 20};
  Playing p(delays);
  int64_t due = kStart + delays[0];
  // A hundred loops, every tick a little late: the due times stay where the delays put
  // them, and nothing comes before its time.
  for (int shown = 1; shown < 300; ++shown) {
    SCOPED_TRACE(shown);
    const int frame = shown % 3;
    ASSERT_EQ(p.Due(), due);
    ASSERT_EQ(p.TickAt(due - 1), -1);
    ASSERT_EQ(p.TickAt(due + 7), frame);
    due += delays[frame];
  }
  EXPECT_GT(p.told, 0) << "the worker tells when a frame stands ready";
}

TEST(AnimationPlayer, AFrameReadyOnlyAfterItsTimeIsPassedOverButNeverTheLast) {
  Playing p({30, 30, 30, 30}, 1);
  EXPECT_EQ(p.Due(), 1030);
  EXPECT_EQ(p.TickAt(1061), -1) << "frame 1 was over at 1060";
  EXPECT_EQ(p.player->PassedOver(), 1u);
  EXPECT_EQ(p.Due(), 1060) << "the frame after it keeps its own time";
  EXPECT_EQ(p.TickAt(1061), 2);
  EXPECT_EQ(p.player->ShownDue(), 1060);
  EXPECT_EQ(p.TickAt(5000), 3) << "the last frame comes however late";
  EXPECT_EQ(p.player->ShownDue(), 1090) << "when it was due, not when it came";
  EXPECT_EQ(p.player->PassedOver(), 1u);
  EXPECT_TRUE(p.player->Ended());
}

TEST(AnimationPlayer, AFrameItNeverShowsGivesItsCanvasToTheNext) {
  Playing p({30, 30, 30, 30}, 1);
  p.player->WaitIdle();
  EXPECT_EQ(p.frames->intoGivenBack, 1) << "the first frame's, shown by the load";
  EXPECT_EQ(p.TickAt(1061), -1);
  p.player->WaitIdle();
  EXPECT_EQ(p.frames->intoGivenBack, 2) << "the frame passed over";
  EXPECT_EQ(p.TickAt(1061), 2);
  p.player->WaitIdle();
  EXPECT_EQ(p.frames->intoGivenBack, 2) << "a frame handed out is the caller's";
}

TEST(AnimationPlayer, AFiniteLoopEndsOnTheLastFrameAndDecodesNoMore) {
  for (const bool tellsEnd : {true, false}) {
    SCOPED_TRACE(tellsEnd ? "the last frame says so" : "the end found after it");
    Playing p({10, 10, 10}, 2, -1, tellsEnd);
    std::vector<int> shown;
    for (int64_t t = kStart; t < kStart + 200; t += 10)
      if (const int frame = p.TickAt(t); frame >= 0) shown.push_back(frame);
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1, 2}));
    EXPECT_TRUE(p.player->Ended());
    EXPECT_FALSE(p.player->NextDue());
    EXPECT_EQ(p.frames->decoded, 6);
  }
}

TEST(AnimationPlayer, FramesEndForGoodAtOneThatDoesNotDecode) {
  Playing p({10, 10, 10, 10}, 0, 2);
  EXPECT_EQ(p.TickAt(1010), 1);
  for (int64_t t = 1020; t < 1100; t += 10) EXPECT_EQ(p.TickAt(t), -1);
  EXPECT_TRUE(p.player->Ended());
  EXPECT_FALSE(p.player->NextDue());
  // A source with no frames at all ends too, looping for ever or not.
  Playing none({}, 0);
  EXPECT_EQ(none.TickAt(5000), -1);
  EXPECT_TRUE(none.player->Ended());
}

TEST(AnimationPlayer, DecodesOneFrameAheadAndNothingWhilePaused) {
  Playing p({20, 20, 20, 20, 20});
  for (int shown = 1; shown <= 3; ++shown) {
    ASSERT_EQ(p.TickAt(kStart + 20 * shown), shown);
    p.player->WaitIdle();
    EXPECT_EQ(p.frames->decoded, shown + 2) << "the shown frame, and the one after it";
  }
  p.player->Pause();
  EXPECT_EQ(p.TickAt(kStart + 80), 4);
  // Only what a running worker would do in this time could show here.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(p.frames->decoded, 5);
  // Back after a long time: the next frame is due at once, the ones after from then.
  p.now = 90000;
  p.player->Resume();
  EXPECT_EQ(p.Due(), 90000);
  EXPECT_EQ(p.frames->decoded, 6);
  EXPECT_EQ(p.TickAt(90000), 0);
  EXPECT_EQ(p.Due(), 90020);
}

}  // namespace
