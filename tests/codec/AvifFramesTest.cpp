#include "platform/codec/AvifFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include <optional>
#include <string>
#include <vector>

#include "CanvasLetters.h"
#include "TestPictures.h"
#include "platform/codec/AvifFormat.h"
#include "platform/codec/HeifSequence.h"

namespace codec_test {
namespace {

using platform::codec::AnimationFrame;
using platform::codec::AvifFormat;
using platform::codec::AvifFrames;
using platform::codec::DecodeOptions;

constexpr uint32_t kBackground = 0x404040;

std::string AsString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Red, a frame of red left and clear right, blue, white, lasting 100, 20, 10 and 250 ms
// in a timescale of 1000, lossless.
const std::string& Sequence() {
  static const std::string body = AsString(
      Encode("convert -size 4x2 xc:red r.png && convert -size 4x2 xc:none -fill red "
             "-draw 'rectangle 0,0 1,1' h.png && convert -size 4x2 xc:blue b.png && "
             "convert -size 4x2 xc:white w.png && avifenc -l --timescale 1000 --duration 100 r.png "
             "--duration 20 h.png --duration 10 b.png --duration 250 w.png seq.avif",
             "seq.avif"));
  return body;
}

// Every frame replaces the canvas, in the file's order with its sample's duration (10 ms
// playing as 100), over the background or with alpha, and the second loop plays the
// same as the first; a sequence without an edit list plays for ever.
TEST(AvifFrames, EachFrameComesWholeWithItsDuration) {
  for (const std::optional<uint32_t> background :
       {std::optional<uint32_t>(), std::optional(kBackground)}) {
    SCOPED_TRACE(background ? "over a background" : "with alpha");
    std::unique_ptr<AvifFrames> frames = AvifFrames::Open(Sequence(), 1, Over(background));
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->Plays(), 0u);
    EXPECT_EQ(frames->Width(), 4);
    EXPECT_EQ(frames->Height(), 2);
    for (int loop = 0; loop < 2; ++loop) {
      const Played played = PlayLoop(*frames, background);
      EXPECT_EQ(played.canvases,
                (std::vector<std::string>{"RRRR/RRRR", "RR../RR..", "BBBB/BBBB", "WWWW/WWWW"}));
      EXPECT_EQ(played.delays, (std::vector<int>{100, 20, 100, 250}));
      EXPECT_EQ(played.ends, (std::vector<bool>{false, false, false, true}));
      EXPECT_FALSE(frames->Broken());
      frames->Rewind();
    }
  }
}

// Durations past what a delay can hold play as long as one can, and a timescale of one
// a second gives whole seconds.
TEST(AvifFrames, AbsurdDurationsPlayAsLongAsADelayHolds) {
  const Bytes file = Encode(
      "convert -size 4x2 xc:red r.png && convert -size 4x2 xc:blue b.png && "
      "avifenc -l --timescale 1 --duration 3000000 r.png --duration 2 b.png long.avif",
      "long.avif");
  std::unique_ptr<AvifFrames> frames = AvifFrames::Open(AsString(file), 1, {});
  ASSERT_TRUE(frames);
  EXPECT_EQ(PlayLoop(*frames, std::nullopt).delays, (std::vector<int>{INT32_MAX, 2000}));
}

// The plays in all that the track's edit list gives, with the frames of a loop ending on
// the last, loop after loop: without a list, for ever; without its repeat flag, once;
// repeated over a movie three times the track's media, three times; over an indefinite
// movie, for ever; past the most a count holds, the most. A list whose entries run past
// its box, or a track of no duration, is not counted: for ever.
TEST(AvifFrames, PlaysAsManyTimesAsTheEditListSays) {
  struct Case {
    const char* name;
    const char* edit;  // add_edit_list.py's arguments after the files, or none
    uint32_t plays;
  };
  const Case cases[] = {
      {"no edit list", nullptr, 0},
      {"not repeated", "0 1", 1},
      {"repeated over three passes", "1 3", 3},
      {"repeated over an indefinite movie", "1 for-ever", 0},
      {"repeated past the most", "1 1099511627776", platform::codec::kMostPlays},
      {"entries past the box", "0 1 2", 0},
      {"no media duration", "1 3 1 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string make =
        "convert -size 4x2 xc:red r.png && convert -size 4x2 xc:blue b.png && "
        "avifenc -l --timescale 1000 --duration 100 r.png --duration 30 b.png seq.avif";
    if (c.edit)
      make +=
          std::string(" && python3 '" IMAGEVCL_ADD_EDIT_LIST "' seq.avif edited.avif ") + c.edit;
    else
      make += " && cp seq.avif edited.avif";
    std::unique_ptr<AvifFrames> frames =
        AvifFrames::Open(AsString(Encode(make, "edited.avif")), 1, {});
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->Plays(), c.plays);
    for (int loop = 0; loop < 2; ++loop) {
      const Played played = PlayLoop(*frames, std::nullopt);
      EXPECT_EQ(played.canvases, (std::vector<std::string>{"RRRR/RRRR", "BBBB/BBBB"}));
      EXPECT_EQ(played.ends, (std::vector<bool>{false, true}));
      EXPECT_FALSE(frames->Broken());
      frames->Rewind();
    }
  }
}

// The frames come turned as the still picture is, at the sides the unit gives.
TEST(AvifFrames, FramesAreTurnedAsTheFirstPictureIs) {
  const Bytes file = Encode(
      "convert -size 3x2 xc:red -fill blue -draw 'point 0,0' t0.png && "
      "convert -size 3x2 xc:white -fill blue -draw 'point 0,0' t1.png && "
      "avifenc -l --irot 1 t0.png t1.png turned.avif",
      "turned.avif");
  const std::optional<platform::codec::Picture> still = AvifFormat(1).Decode(file, {});
  ASSERT_TRUE(still);
  std::unique_ptr<AvifFrames> frames = AvifFrames::Open(AsString(file), 1, {});
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->Width(), still->pixels.Width());
  EXPECT_EQ(frames->Height(), still->pixels.Height());
  const Played played = PlayLoop(*frames, std::nullopt);
  // A quarter turn anticlockwise takes the top left corner to the bottom left.
  EXPECT_EQ(played.canvases, (std::vector<std::string>{"RR/RR/BR", "WW/WW/BW"}));
}

// The sequence with the bytes of its last sample, which avifenc writes at the file's
// end, made into no AV1 at all (every OBU header with its forbidden bit set).
std::string WithLastSampleSpoilt(std::string body) {
  const size_t sizes = body.find("stsz");
  if (sizes == std::string::npos) return {};
  auto word = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(body[at + i]);
    return v;
  };
  const uint32_t count = word(sizes + 12);
  const uint32_t last = word(sizes + 16 + 4 * (count - 1));
  if (count == 0 || last > body.size()) return {};
  std::fill(body.end() - last, body.end(), '\xFF');
  return body;
}

// A sequence whose last frame does not decode plays the frames before it, then breaks
// for good; a still picture and a sequence past the limit (its canvases counted) open
// no frames.
TEST(AvifFrames, ABadFrameBreaksAndStillsOrHugeCanvasesOpenNone) {
  const std::string opaque = AsString(
      Encode("convert -size 4x2 xc:red r.png && convert -size 4x2 xc:blue b.png && "
             "convert -size 4x2 xc:white w.png && avifenc -l r.png b.png w.png opaque.avif",
             "opaque.avif"));
  std::unique_ptr<AvifFrames> spoilt = AvifFrames::Open(WithLastSampleSpoilt(opaque), 1, {});
  ASSERT_TRUE(spoilt);
  const Played played = PlayLoop(*spoilt, std::nullopt);
  EXPECT_EQ(played.canvases, (std::vector<std::string>{"RRRR/RRRR", "BBBB/BBBB"}));
  EXPECT_TRUE(spoilt->Broken());
  EXPECT_FALSE(spoilt->Next());

  EXPECT_FALSE(
      AvifFrames::Open(AsString(Encode("avifenc -l r.png still.avif", "still.avif")), 1, {}));
  const std::string& whole = Sequence();
  DecodeOptions tight;
  // Enough for the still picture's decode, not for the canvases played beside it.
  tight.maxPixelBytes = 4 * 2 * 4 * 4;
  EXPECT_TRUE(
      AvifFormat(1).Decode({reinterpret_cast<const uint8_t*>(whole.data()), whole.size()}, tight));
  EXPECT_FALSE(AvifFrames::Open(whole, 1, tight));
}

}  // namespace
}  // namespace codec_test
