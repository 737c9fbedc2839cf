#include "platform/codec/HeifFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestPictures.h"
#include "platform/codec/HeifFormat.h"

namespace codec_test {
namespace {

using platform::codec::AnimationFrame;
using platform::codec::HeifFormat;
using platform::codec::HeifFrames;
using platform::codec::PixelBuffer;

// A sequence of 64 x 64 frames of red, blue and white lasting 100, 20 and 10 ms, each a
// lossless 4:4:4 still by heif-enc, put together by our maker; the file's still image is
// the first frame.
std::string Sequence(const std::string& name) {
  std::string make;
  for (const char* colour : {"red", "blue", "white"})
    make += std::string("convert -size 64x64 xc:") + colour + " PNG24:" + colour +
            ".png && heif-enc -L -p chroma=444 " + colour + ".png -o " + colour +
            ".heic >/dev/null && ";
  const Bytes file = Encode(make + "python3 '" IMAGEVCL_MAKE_HEIF_SEQUENCE "' " + name +
                                " 1000 100 red.heic 20 blue.heic 10 white.heic",
                            name);
  return std::string(file.begin(), file.end());
}

// The largest difference of a channel between two canvases of the same sides.
int MostDifference(const PixelBuffer& a, const PixelBuffer& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 256;
  int most = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(static_cast<int>(a.Row(y)[x] >> shift & 0xFF) -
                                       static_cast<int>(b.Row(y)[x] >> shift & 0xFF)));
  return most;
}

// The canvas's one colour within two levels a channel, or 0.
uint32_t NearColour(const PixelBuffer& canvas, std::initializer_list<uint32_t> colours) {
  for (const uint32_t colour : colours) {
    const PixelBuffer one = [&] {
      PixelBuffer p = PixelBuffer::Allocate(canvas.Width(), canvas.Height());
      for (int y = 0; y < p.Height(); ++y) std::fill_n(p.Row(y), p.Width(), colour);
      return p;
    }();
    if (MostDifference(canvas, one) <= 2) return colour;
  }
  return 0;
}

// The track's samples play in order with their durations (10 ms playing as 100), the
// first as the still decode shows it, and a second loop plays the same; then a table cut
// inside the last sample's data opens no frames, and a last sample that does not hold
// together breaks the frames there.
TEST(HeifFrames, TheTracksSamplesPlayInOrderWithTheirDurations) {
  const std::string body = Sequence("seq.heic");
  const std::optional<platform::codec::Picture> still =
      HeifFormat().Decode({reinterpret_cast<const uint8_t*>(body.data()), body.size()}, {});
  ASSERT_TRUE(still);
  EXPECT_EQ(still->frames, 3u);
  std::unique_ptr<HeifFrames> frames = HeifFrames::Open(body, {});
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->Width(), 64);
  EXPECT_EQ(frames->Height(), 64);
  EXPECT_EQ(frames->Plays(), 0u);
  for (int loop = 0; loop < 2; ++loop) {
    std::vector<uint32_t> colours;
    std::vector<int> delays;
    std::vector<bool> ends;
    while (std::optional<AnimationFrame> frame = frames->Next()) {
      if (colours.empty()) {
        EXPECT_LE(MostDifference(frame->canvas, still->pixels), 1) << "as the still shows it";
      }
      colours.push_back(NearColour(frame->canvas, {0xFFFF0000u, 0xFF0000FFu, 0xFFFFFFFFu}));
      delays.push_back(frame->delayMs);
      ends.push_back(frame->endsLoop);
      frames->Spare()->Give(std::move(frame->canvas));
    }
    EXPECT_FALSE(frames->Broken());
    EXPECT_EQ(colours, (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu, 0xFFFFFFFFu}));
    EXPECT_EQ(delays, (std::vector<int>{100, 20, 100}));
    EXPECT_EQ(ends, (std::vector<bool>{false, false, true}));
    frames->Rewind();
  }

  EXPECT_FALSE(HeifFrames::Open(body.substr(0, body.size() - 10), {}));
  // The last sample's first NAL unit said to run past the sample.
  std::string spoilt = body;
  const auto track = platform::codec::ReadHeifTrack(
      {reinterpret_cast<const uint8_t*>(body.data()), body.size()}, 100);
  ASSERT_TRUE(track);
  ASSERT_EQ(track->samples.size(), 3u);
  std::fill_n(spoilt.begin() + static_cast<long>(track->samples[2].offset), 4, '\xFF');
  std::unique_ptr<HeifFrames> broken = HeifFrames::Open(spoilt, {});
  ASSERT_TRUE(broken);
  int played = 0;
  while (broken->Next()) ++played;
  EXPECT_EQ(played, 2);
  EXPECT_TRUE(broken->Broken());
}

// A stream coded with B-frames, whose samples come in another order than they are shown,
// plays in the order shown, loop after loop; its samples' YCbCr taken by the matrix and
// range its track's colr box gives, or as BT.601's at full range without one.
TEST(HeifFrames, AStreamWithBFramesPlaysInTheOrderShown) {
  for (const std::string colr : {"", "--bt709-limited"}) {
    SCOPED_TRACE(colr.empty() ? "no colr box" : "BT.709 at limited range");
    const std::string name = colr.empty() ? "inter.heic" : "studio.heic";
    const Bytes file =
        Encode("rm -rf track && mkdir track && '" IMAGEVCL_MAKE_HEVC_TRACK "' track 64 64 " + colr +
                   " FF0000 00FF00 0000FF FFFFFF FF0000 0000FF && "
                   "convert -size 64x64 xc:red PNG24:first.png && "
                   "heif-enc -L -p chroma=444 first.png -o first.heic >/dev/null && python3 '" +
                   std::string(IMAGEVCL_MAKE_HEIF_SEQUENCE) + "' " + name +
                   " 1000 --track first.heic track 50" + (colr.empty() ? "" : " 1,13,1,0"),
               name);
    std::unique_ptr<HeifFrames> frames =
        HeifFrames::Open(std::string(file.begin(), file.end()), {});
    ASSERT_TRUE(frames);
    for (int loop = 0; loop < 2; ++loop) {
      std::vector<uint32_t> colours;
      std::vector<int> delays;
      while (std::optional<AnimationFrame> frame = frames->Next()) {
        colours.push_back(
            NearColour(frame->canvas, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));
        delays.push_back(frame->delayMs);
      }
      EXPECT_FALSE(frames->Broken());
      EXPECT_EQ(colours, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                                0xFFFF0000u, 0xFF0000FFu}));
      EXPECT_EQ(delays, std::vector<int>(6, 50));
      frames->Rewind();
    }
  }
}

// The track's edit list gives how many times the frames play in all, as an AVIF
// sequence's does: once without its repeat flag, three times repeated over a movie three
// times the media, for ever over an indefinite movie or with entries past its box.
TEST(HeifFrames, PlaysAsManyTimesAsTheEditListSays) {
  Sequence("stills.heic");  // writes the stills each case is made from
  for (const auto& [edit, plays] :
       {std::pair<const char*, uint32_t>{"0 1", 1}, {"1 3", 3}, {"1 for-ever", 0}, {"0 1 2", 0}}) {
    SCOPED_TRACE(edit);
    const Bytes file = Encode(
        std::string("python3 '" IMAGEVCL_MAKE_HEIF_SEQUENCE "' seq.heic 1000 "
                    "100 red.heic 20 blue.heic 10 white.heic && python3 '" IMAGEVCL_ADD_EDIT_LIST
                    "' seq.heic edited.heic ") +
            edit,
        "edited.heic");
    std::unique_ptr<HeifFrames> frames =
        HeifFrames::Open(std::string(file.begin(), file.end()), {});
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->Plays(), plays);
    std::vector<bool> ends;
    while (std::optional<AnimationFrame> frame = frames->Next()) ends.push_back(frame->endsLoop);
    EXPECT_EQ(ends, (std::vector<bool>{false, false, true}));
  }
}

// A still HEIC has no frames to play, nor has a sequence whose canvases are past the
// limit.
TEST(HeifFrames, StillsAndHugeCanvasesOpenNone) {
  const Bytes still =
      Encode("convert -size 64x64 xc:red PNG24:s.png && heif-enc s.png -o s.heic", "s.heic");
  EXPECT_FALSE(HeifFrames::Open(std::string(still.begin(), still.end()), {}));
  platform::codec::DecodeOptions tight;
  tight.maxPixelBytes = 64 * 64 * 4 * 3;
  EXPECT_FALSE(HeifFrames::Open(Sequence("tight.heic"), tight));
}

}  // namespace
}  // namespace codec_test
