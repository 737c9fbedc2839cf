#include "CanvasLetters.h"
#include "platform/codec/WebpFrames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

DecodeOptions Over(std::optional<uint32_t> background) {
  DecodeOptions options;
  options.background = background;
  return options;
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

TEST(WebpFrames, TheUnitGivesFramesOnlyForAWholeAnimationWithinTheLimit) {
  const platform::codec::WebpFormat unit;
  const std::string body = Animation();
  EXPECT_TRUE(unit.OpenFrames(body, {}));
  EXPECT_FALSE(unit.OpenFrames(body.substr(0, body.size() - 20), {})) << "cut short";
  DecodeOptions options;
  options.maxPixelBytes = 3 * 4 * 4 * 2 - 1;  // three canvases of 4 x 2, padded to 4 a row
  EXPECT_FALSE(unit.OpenFrames(body, options));
  options.maxPixelBytes += 1;
  EXPECT_TRUE(unit.OpenFrames(body, options));
  const Bytes still =
      Encode("convert -size 4x2 xc:red s.png && cwebp -quiet s.png -o s.webp", "s.webp");
  EXPECT_FALSE(unit.OpenFrames(std::string(still.begin(), still.end()), {})) << "a still";
}

}  // namespace
}  // namespace codec_test
