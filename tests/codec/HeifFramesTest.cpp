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

// A sequence made by our maker from a stream x265 codes with B-frames (make_hevc_track's
// colours, each frame 64 x 64) and the still first.heic of `stillSides`, with the maker's
// `options`.
std::string CodedSequence(const std::string& name, const std::string& colours,
                          const std::string& options, const std::string& stillSides = "64x64") {
  const Bytes file = Encode(
      "rm -rf track alpha && mkdir track alpha && '" IMAGEVCL_MAKE_HEVC_TRACK "' track 64 64 " +
          colours + " && convert -size " + stillSides +
          " xc:red PNG24:first.png && "
          "heif-enc -L -p chroma=444 first.png -o first.heic >/dev/null && python3 '" +
          std::string(IMAGEVCL_MAKE_HEIF_SEQUENCE) + "' " + name +
          " 1000 --track first.heic track " + options,
      name);
  return std::string(file.begin(), file.end());
}

// One loop of the frames: each canvas's nearest of red, green, blue and white, and its delay.
struct ColoursPlayed {
  std::vector<uint32_t> colours;
  std::vector<int> delays;
};
ColoursPlayed PlayedColours(HeifFrames& frames) {
  ColoursPlayed shown;
  while (std::optional<AnimationFrame> frame = frames.Next()) {
    shown.colours.push_back(
        NearColour(frame->canvas, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));
    shown.delays.push_back(frame->delayMs);
  }
  return shown;
}

// A stream coded with B-frames, whose samples come in another order than they are shown,
// plays in the order shown, loop after loop; its samples' YCbCr taken by the matrix and
// range its track's colr box gives, or as BT.601's at full range without one.
TEST(HeifFrames, AStreamWithBFramesPlaysInTheOrderShown) {
  for (const std::string colr : {"", "--bt709-limited"}) {
    SCOPED_TRACE(colr.empty() ? "no colr box" : "BT.709 at limited range");
    const std::string body = CodedSequence(colr.empty() ? "inter.heic" : "studio.heic",
                                           colr + " FF0000 00FF00 0000FF FFFFFF FF0000 0000FF",
                                           colr.empty() ? "50" : "50 1,13,1,0");
    std::unique_ptr<HeifFrames> frames = HeifFrames::Open(body, {});
    ASSERT_TRUE(frames);
    for (int loop = 0; loop < 2; ++loop) {
      const ColoursPlayed shown = PlayedColours(*frames);
      EXPECT_FALSE(frames->Broken());
      EXPECT_EQ(shown.colours, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                                      0xFFFFFFFFu, 0xFFFF0000u, 0xFF0000FFu}));
      EXPECT_EQ(shown.delays, std::vector<int>(6, 50));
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

// Whether every pixel of the canvas is `word` within `tolerance` a channel.
bool AllNear(const PixelBuffer& canvas, uint32_t word, int tolerance) {
  PixelBuffer one = PixelBuffer::Allocate(canvas.Width(), canvas.Height());
  for (int y = 0; y < one.Height(); ++y) std::fill_n(one.Row(y), one.Width(), word);
  return MostDifference(canvas, one) <= tolerance;
}

// A channel of `colour` at `alpha`, over the background's when one is given.
uint32_t Shown(uint32_t colour, uint32_t alpha, std::optional<uint32_t> background) {
  uint32_t word = background ? 0xFF000000u : alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = colour >> shift & 0xFF;
    const uint32_t b = background ? *background >> shift & 0xFF : 0;
    word |= ((c * alpha + b * (255 - alpha) + 127) / 255) << shift;
  }
  return word;
}

// A track of alpha beside the picture's (coded by x265 with B-frames too, its luma the
// alpha) gives each frame its alpha, in the order shown: premultiplied, or put over the
// background; loop after loop. An auxiliary track of another type (depth) is no alpha,
// and the frames stay opaque; a frame whose alpha sample does not hold together ends the
// frames there.
TEST(HeifFrames, AnAlphaTrackGivesEachFrameItsAlpha) {
  const std::string colours = "FF0000 00FF00 0000FF FFFFFF FF0000 0000FF";
  const std::vector<uint32_t> rgb = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFF0000, 0x0000FF};
  const std::vector<uint32_t> alphas = {0x00, 0x40, 0x80, 0xC0, 0xFF, 0x80};
  const std::string alphaTrack =
      " && '" IMAGEVCL_MAKE_HEVC_TRACK "' alpha 64 64 000000 404040 808080 C0C0C0 FFFFFF 808080";
  struct Case {
    const char* what;
    std::string aux;  // the maker's options for the auxiliary track
    std::optional<uint32_t> background;
    bool opaque;
  };
  for (const Case& c :
       {Case{"alpha", "--alpha alpha", std::nullopt, false},
        Case{"alpha over a background", "--alpha alpha", 0x204060u, false},
        Case{"depth", "--alpha alpha --aux-urn urn:mpeg:hevc:2015:auxid:2", std::nullopt, true}}) {
    SCOPED_TRACE(c.what);
    const std::string body =
        CodedSequence(std::string("alpha") + (c.opaque ? "depth" : "") + ".heic",
                      colours + alphaTrack, "50 " + c.aux);
    platform::codec::DecodeOptions options;
    options.background = c.background;
    std::unique_ptr<HeifFrames> frames = HeifFrames::Open(body, options);
    ASSERT_TRUE(frames);
    for (int loop = 0; loop < 2; ++loop) {
      size_t n = 0;
      while (std::optional<AnimationFrame> frame = frames->Next()) {
        ASSERT_LT(n, rgb.size());
        const uint32_t expected =
            c.opaque ? 0xFF000000u | rgb[n] : Shown(rgb[n], alphas[n], c.background);
        EXPECT_TRUE(AllNear(frame->canvas, expected, 3))
            << "frame " << n << " " << std::hex << frame->canvas.Row(0)[0] << " for " << expected;
        ++n;
      }
      EXPECT_FALSE(frames->Broken());
      EXPECT_EQ(n, rgb.size());
      frames->Rewind();
    }
  }

  // The alpha sample decoded last said to run past itself: the pictures before it are
  // let out, and the frames end where its picture is missing.
  std::string body = CodedSequence("cut.heic", colours + alphaTrack, "50 --alpha alpha");
  const auto track = platform::codec::ReadHeifTrack(
      {reinterpret_cast<const uint8_t*>(body.data()), body.size()}, 100);
  ASSERT_TRUE(track && track->alpha);
  ASSERT_EQ(track->alpha->samples.size(), 6u);
  std::fill_n(body.begin() + static_cast<long>(track->alpha->samples[5].offset), 4, '\xFF');
  std::unique_ptr<HeifFrames> cut = HeifFrames::Open(body, {});
  ASSERT_TRUE(cut);
  size_t played = 0;
  while (std::optional<AnimationFrame> frame = cut->Next()) {
    EXPECT_TRUE(AllNear(frame->canvas, Shown(rgb[played], alphas[played], std::nullopt), 3))
        << played << " " << std::hex << frame->canvas.Row(0)[0];
    ++played;
  }
  // x265 codes the frames shown 0 3 1 2 5 4: the last sample is the fifth frame's.
  EXPECT_TRUE(cut->Broken());
  EXPECT_EQ(played, 4u);
}

// With B-frames and uneven durations, each frame lasts as long as the sample shown in its
// place, as the ctts box's composition offsets (unsigned, or signed) say.
TEST(HeifFrames, EachFrameLastsAsLongAsTheSampleShownInItsPlace) {
  for (const char* version : {"0", "1"}) {
    SCOPED_TRACE(std::string("ctts version ") + version);
    const std::string body = CodedSequence(std::string("ctts") + version + ".heic",
                                           "FF0000 00FF00 0000FF FFFFFF FF0000 0000FF",
                                           std::string("100,20,30,40,50,60 --ctts ") + version);
    std::unique_ptr<HeifFrames> frames = HeifFrames::Open(body, {});
    ASSERT_TRUE(frames);
    const ColoursPlayed shown = PlayedColours(*frames);
    EXPECT_FALSE(frames->Broken());
    EXPECT_EQ(shown.colours, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                                    0xFFFFFFFFu, 0xFFFF0000u, 0xFF0000FFu}));
    EXPECT_EQ(shown.delays, (std::vector<int>{100, 20, 30, 40, 50, 60}));
  }
}

// A track of other sides than the still image's plays at the still's, as the load showed
// it, each canvas pixel the picture's nearest (the first frame red on the left, blue on
// the right, stays so), the first frame too.
TEST(HeifFrames, ATrackOfOtherSidesThanTheStillPlaysAtTheStills) {
  const std::string body = CodedSequence("sides.heic", "FF0000/0000FF 00FF00 0000FF FFFFFF",
                                         "50 --sides 64x64", "96x128");
  std::unique_ptr<platform::codec::FrameSource> frames = HeifFormat().OpenFrames(body, {});
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->Width(), 96);
  EXPECT_EQ(frames->Height(), 128);
  EXPECT_FALSE(frames->LoadShowsFirst());
  std::optional<AnimationFrame> first = frames->Next();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->canvas.Width(), 96);
  ASSERT_EQ(first->canvas.Height(), 128);
  // Away from the edge, which the coding blurs.
  const auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 3)
        return false;
    return true;
  };
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 96; ++x)
      if (x < 40 || x >= 56) {
        const uint32_t want = x < 40 ? 0xFFFF0000u : 0xFF0000FFu;
        ASSERT_TRUE(near(first->canvas.Row(y)[x], want)) << x << "," << y;
      }
  std::vector<uint32_t> colours;
  while (std::optional<AnimationFrame> frame = frames->Next()) {
    ASSERT_EQ(frame->canvas.Width(), 96);
    ASSERT_EQ(frame->canvas.Height(), 128);
    colours.push_back(NearColour(frame->canvas, {0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));
  }
  EXPECT_FALSE(frames->Broken());
  EXPECT_EQ(colours, (std::vector<uint32_t>{0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));
  // Of the still's sides, the frames are the load's own.
  const std::unique_ptr<platform::codec::FrameSource> same =
      HeifFormat().OpenFrames(Sequence("same.heic"), {});
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->LoadShowsFirst());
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
