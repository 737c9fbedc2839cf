#include "CanvasLetters.h"
#include "platform/codec/WebpFrames.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ColorReference.h"
#include "TestPictures.h"
#include "platform/codec/WebpFormat.h"

namespace codec_test {
namespace {

using platform::codec::AnimationFrame;
using platform::codec::DecodeOptions;
using platform::codec::WebpFrames;

constexpr uint32_t kBackground = 0x404040;

// Red over the whole canvas, disposed of; green on its left half, blended; a frame that
// is clear on the left and blue on the right, blended, then the same not blended. The
// durations 100, 20, 10 and 0 ms, played three times.
std::string Animation() {
  static const std::string body = [] {
    const std::string lossless = "cwebp -quiet -lossless -exact ";
    const Bytes made = Encode(
        "convert -size 4x2 xc:red r.png && convert -size 2x2 xc:lime g.png && "
        "convert -size 2x2 xc:none -fill blue -draw 'line 1,0 1,1' h.png && " +
            lossless + "r.png -o r.webp && " + lossless + "g.png -o g.webp && " + lossless +
            "h.png -o h.webp && webpmux -frame r.webp +100+0+0+1 -frame g.webp +20+0+0+0+b "
            "-frame h.webp +10+0+0+0+b -frame h.webp +0+0+0+0-b -loop 3 -o anim.webp",
        "anim.webp");
    return std::string(made.begin(), made.end());
  }();
  return body;
}

TEST(WebpFrames, BlendAndDisposalComposeEachFrameAsTheFileSays) {
  for (const std::optional<uint32_t> background :
       {std::optional<uint32_t>(), std::optional(kBackground)}) {
    SCOPED_TRACE(background ? "over a background" : "with alpha");
    std::unique_ptr<WebpFrames> frames = WebpFrames::Open(Animation(), Over(background));
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->Plays(), 3u);
    for (int loop = 0; loop < 2; ++loop) {
      std::vector<std::string> shown;
      std::vector<int> delays;
      std::vector<bool> ends;
      const uint32_t* givenBack = nullptr;
      while (std::optional<AnimationFrame> frame = frames->Next()) {
        shown.push_back(CanvasLetters(frame->canvas, background));
        delays.push_back(frame->delayMs);
        ends.push_back(frame->endsLoop);
        // The second loop's frames are written into the canvases given back, whole.
        if (givenBack != nullptr) {
          EXPECT_EQ(frame->canvas.Data(), givenBack);
        }
        if (loop == 1) {
          givenBack = frame->canvas.Data();
          frames->Spare()->Give(std::move(frame->canvas));
        }
      }
      EXPECT_EQ(shown,
                (std::vector<std::string>{"RRRR/RRRR", "GG../GG..", "GB../GB..", ".B../.B.."}));
      EXPECT_EQ(delays, (std::vector<int>{100, 20, 100, 100})) << "10 ms and less play as 100";
      EXPECT_EQ(ends, (std::vector<bool>{false, false, false, true}));
      EXPECT_FALSE(frames->Broken());
      frames->Rewind();
    }
  }
}

TEST(WebpFrames, TheUnitGivesFramesOnlyForAnAnimationWithinTheLimit) {
  const platform::codec::WebpFormat unit;
  const std::string body = Animation();
  EXPECT_TRUE(unit.OpenFrames(body, {}));
  DecodeOptions options;
  options.maxPixelBytes = 3 * 4 * 4 * 2 - 1;  // three canvases of 4 x 2, padded to 4 a row
  EXPECT_FALSE(unit.OpenFrames(body, options));
  options.maxPixelBytes += 1;
  EXPECT_TRUE(unit.OpenFrames(body, options));
  const Bytes still =
      Encode("convert -size 4x2 xc:red s.png && cwebp -quiet s.png -o s.webp", "s.webp");
  EXPECT_FALSE(unit.OpenFrames(std::string(still.begin(), still.end()), {})) << "a still";
}

// Five frames on a canvas of 16 x 12 under Adobe RGB's profile, lossy and lossless,
// blended and not, disposed of and left: lossy and opaque over the whole canvas; lossy
// with alpha at (2, 2), blended, then disposed of; lossless with alpha at (4, 2),
// blended; the lossy one again at (6, 4), not blended; the lossless one at (0, 6),
// blended, then disposed of.
std::string Mixed() {
  static const std::string body = [] {
    const Bytes made = Encode(
        "convert -size 16x12 gradient:yellow-navy o.png && "
        "convert -size 10x8 gradient:'rgba(255,0,0,0.3)'-'rgba(0,0,255,0.9)' a.png && "
        "convert -size 8x6 gradient:'rgba(0,255,0,0.5)'-'rgba(255,0,255,1)' c.png && "
        "cwebp -quiet -q 70 o.png -o o.webp && cwebp -quiet -q 70 a.png -o a.webp && "
        "cwebp -quiet -lossless c.png -o c.webp && "
        "webpmux -frame o.webp +100+0+0+0-b -frame a.webp +40+2+2+1+b "
        "-frame c.webp +40+4+2+0+b -frame a.webp +40+6+4+0-b -frame c.webp +40+0+6+1+b "
        "-loop 0 -o mixed_plain.webp && webpmux -set icc " +
            WriteProfile("adobe-rgb") + " mixed_plain.webp -o mixed.webp",
        "mixed.webp");
    return std::string(made.begin(), made.end());
  }();
  return body;
}

// Where each frame's ANMF chunk begins and ends (with its padding) in a WebP.
std::vector<std::pair<size_t, size_t>> FrameChunks(const std::string& body) {
  std::vector<std::pair<size_t, size_t>> chunks;
  auto byte = [&](size_t at) { return static_cast<size_t>(static_cast<uint8_t>(body[at])); };
  for (size_t at = 12; at + 8 <= body.size();) {
    const size_t size = byte(at + 4) | byte(at + 5) << 8 | byte(at + 6) << 16 | byte(at + 7) << 24;
    const size_t end = at + 8 + size + size % 2;
    if (body.compare(at, 4, "ANMF") == 0) chunks.emplace_back(at, end);
    at = end;
  }
  return chunks;
}

std::vector<uint32_t> Words(const platform::codec::PixelBuffer& canvas) {
  std::vector<uint32_t> words;
  for (int y = 0; y < canvas.Height(); ++y)
    words.insert(words.end(), canvas.Row(y), canvas.Row(y) + canvas.Width());
  return words;
}

// A body cut anywhere in a frame is the frames before it, word for word as the whole
// body's, in colours and over the background as they are; the load's first frame is the
// whole body's, counting the frames that came whole. Nothing of a frame cut shows: the
// frames break after the last whole one. A body cut in its first frame is nothing.
TEST(WebpFrames, ACutAnimationIsTheFramesThatCameWhole) {
  const platform::codec::WebpFormat unit;
  const std::string body = Mixed();
  ASSERT_NE(body.find("ICCP"), std::string::npos);
  const std::vector<std::pair<size_t, size_t>> chunks = FrameChunks(body);
  ASSERT_EQ(chunks.size(), 5u);
  auto span = [](const std::string& s) {
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  for (const std::optional<uint32_t> background :
       {std::optional<uint32_t>(), std::optional(kBackground)}) {
    SCOPED_TRACE(background ? "over a background" : "with alpha");
    const std::optional<platform::codec::Picture> whole = unit.Decode(span(body), Over(background));
    ASSERT_TRUE(whole);
    std::vector<std::vector<uint32_t>> wholeFrames;
    std::unique_ptr<WebpFrames> frames = WebpFrames::Open(body, Over(background));
    ASSERT_TRUE(frames);
    while (std::optional<AnimationFrame> frame = frames->Next())
      wholeFrames.push_back(Words(frame->canvas));
    ASSERT_EQ(wholeFrames.size(), 5u);
    for (size_t cutFrame = 1; cutFrame < chunks.size(); ++cutFrame) {
      const auto [begin, end] = chunks[cutFrame];
      // Where the frame begins, in its header, in its image's chunk header, in its data,
      // and short of its last byte.
      for (const size_t cut : {begin, begin + 12, begin + 28, (begin + end) / 2, end - 1}) {
        SCOPED_TRACE("frame " + std::to_string(cutFrame + 1) + " cut at " + std::to_string(cut));
        const std::string cutBody = body.substr(0, cut);
        const std::optional<platform::codec::Picture> first =
            unit.Decode(span(cutBody), Over(background));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->frames, cutFrame);
        EXPECT_EQ(Words(first->pixels), Words(whole->pixels));
        std::unique_ptr<WebpFrames> cutFrames = WebpFrames::Open(cutBody, Over(background));
        ASSERT_TRUE(cutFrames);
        std::vector<std::vector<uint32_t>> shown;
        while (std::optional<AnimationFrame> frame = cutFrames->Next()) {
          shown.push_back(Words(frame->canvas));
          EXPECT_FALSE(frame->endsLoop) << "a frame followed it";
        }
        EXPECT_TRUE(shown == std::vector(wholeFrames.begin(), wholeFrames.begin() + cutFrame))
            << shown.size() << " frames";
        EXPECT_TRUE(cutFrames->Broken());
        EXPECT_FALSE(cutFrames->Next()) << "broken for good";
      }
    }
  }
  const auto [begin, end] = chunks[0];
  for (const size_t cut : {begin, begin + 28, end - 1}) {
    const std::string cutBody = body.substr(0, cut);
    EXPECT_FALSE(unit.Decode(span(cutBody), {})) << cut;
    EXPECT_FALSE(WebpFrames::Open(cutBody, {})) << cut;
  }
}

}  // namespace
}  // namespace codec_test
