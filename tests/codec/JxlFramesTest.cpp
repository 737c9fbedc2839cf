#include "platform/codec/JxlFrames.h"

#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ApngWriter.h"
#include "CanvasLetters.h"
#include "TestPictures.h"
#include "platform/codec/JxlFormat.h"

namespace codec_test {
namespace {

using platform::codec::AnimationFrame;
using platform::codec::DecodeOptions;
using platform::codec::JxlFormat;
using platform::codec::JxlFrames;

constexpr uint32_t kBackground = 0x404040;

// cjxl's lossless JPEG XL of an APNG of 4 x 2: red over the whole canvas for 100 ms; blue
// on its left half, blended over the red, for 20 ms; white over the whole canvas for
// 10 ms. cjxl 0.7 writes no loop count (the APNG's is dropped): it plays for ever.
std::string Animation(const std::string& name) {
  std::vector<ApngFrame> frames = {SolidApngFrame(0, 0, 4, 2, 0xFFFF0000),
                                   SolidApngFrame(0, 0, 2, 2, 0xFF0000FF, 0, 1),
                                   SolidApngFrame(0, 0, 4, 2, 0xFFFFFFFF)};
  frames[0].delayNum = 10, frames[0].delayDen = 100;
  frames[1].delayNum = 2, frames[1].delayDen = 100;
  frames[2].delayNum = 1, frames[2].delayDen = 100;
  const std::vector<uint8_t> apng = WriteApng(4, 2, frames, 2);
  std::ofstream(WorkDir() / (name + ".png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(apng.data()), static_cast<std::streamsize>(apng.size()));
  const Bytes jxl =
      Encode("cjxl -d 0 " + name + ".png " + name + ".jxl >/dev/null 2>&1", name + ".jxl");
  return std::string(jxl.begin(), jxl.end());
}

// libjxl's own lossless animation of 4 x 2 red then blue, 30 ms each in ticks of a
// millisecond, with `loops` in its header (cjxl writes none); empty when libjxl fails.
std::string EncodedAnimation(uint32_t loops) {
  const JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = 4, info.ysize = 2;
  info.bits_per_sample = 8, info.num_color_channels = 3, info.alpha_bits = 0;
  info.uses_original_profile = JXL_TRUE;
  info.have_animation = JXL_TRUE;
  info.animation.tps_numerator = 1000, info.animation.tps_denominator = 1;
  info.animation.num_loops = loops;
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS ||
      JxlEncoderSetColorEncoding(encoder.get(), &srgb) != JXL_ENC_SUCCESS)
    return {};
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
  if (JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS) return {};
  constexpr JxlPixelFormat kRgb = {3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  for (const uint32_t colour : {0xFF0000u, 0x0000FFu}) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 8; ++i)
      rgb.insert(rgb.end(), {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                             static_cast<uint8_t>(colour)});
    JxlFrameHeader header;
    JxlEncoderInitFrameHeader(&header);
    header.duration = 30;
    if (JxlEncoderSetFrameHeader(settings, &header) != JXL_ENC_SUCCESS ||
        JxlEncoderAddImageFrame(settings, &kRgb, rgb.data(), rgb.size()) != JXL_ENC_SUCCESS)
      return {};
  }
  JxlEncoderCloseInput(encoder.get());
  std::string out(1024, '\0');
  size_t used = 0;
  for (;;) {
    uint8_t* next = reinterpret_cast<uint8_t*>(out.data()) + used;
    size_t left = out.size() - used;
    const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &left);
    used = out.size() - left;
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) return {};
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return out;
}

// Each displayed frame comes whole, its layer blended over what was there as the file
// says, with its duration in the animation's ticks (10 ms playing as 100), over the
// background or with alpha; and a second loop plays the same as the first.
TEST(JxlFrames, EachFrameComesComposedWithItsDuration) {
  const std::string body = Animation("anim");
  for (const std::optional<uint32_t> background :
       {std::optional<uint32_t>(), std::optional(kBackground)}) {
    SCOPED_TRACE(background ? "over a background" : "with alpha");
    std::unique_ptr<JxlFrames> frames = JxlFrames::Open(body, Over(background));
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->Plays(), 0u);
    EXPECT_EQ(frames->Width(), 4);
    EXPECT_EQ(frames->Height(), 2);
    for (int loop = 0; loop < 2; ++loop) {
      const Played played = PlayLoop(*frames, background);
      EXPECT_EQ(played.canvases, (std::vector<std::string>{"RRRR/RRRR", "BBRR/BBRR", "WWWW/WWWW"}));
      EXPECT_EQ(played.delays, (std::vector<int>{100, 20, 100}));
      EXPECT_EQ(played.ends, (std::vector<bool>{false, false, true}));
      EXPECT_FALSE(frames->Broken());
      frames->Rewind();
    }
  }
}

// The loop count in the animation's header is how many times the frames play in all;
// 0 for ever.
TEST(JxlFrames, PlaysAsManyTimesAsTheHeaderSays) {
  for (const uint32_t loops : {0u, 1u, 3u}) {
    SCOPED_TRACE(loops);
    std::unique_ptr<JxlFrames> frames = JxlFrames::Open(EncodedAnimation(loops), {});
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->Plays(), loops);
    const Played played = PlayLoop(*frames, std::nullopt);
    EXPECT_EQ(played.canvases, (std::vector<std::string>{"RRRR/RRRR", "BBBB/BBBB"}));
    EXPECT_EQ(played.delays, (std::vector<int>{30, 30}));
  }
}

// A body cut inside a later frame plays the frames before it, then breaks for good; a
// still picture and an animation whose canvases are past the limit open no frames.
TEST(JxlFrames, ACutFrameBreaksAndStillsOrHugeCanvasesOpenNone) {
  const std::string body = Animation("cut");
  std::unique_ptr<JxlFrames> cut = JxlFrames::Open(body.substr(0, body.size() - 6), {});
  ASSERT_TRUE(cut);
  const Played played = PlayLoop(*cut, std::nullopt);
  ASSERT_FALSE(played.canvases.empty());
  EXPECT_LT(played.canvases.size(), 3u);
  EXPECT_EQ(played.canvases[0], "RRRR/RRRR");
  EXPECT_TRUE(cut->Broken());
  EXPECT_FALSE(cut->Next());

  const Bytes still = Encode(
      "convert -size 4x2 xc:red still.png && cjxl -d 0 still.png still.jxl "
      ">/dev/null 2>&1",
      "still.jxl");
  EXPECT_FALSE(JxlFrames::Open(std::string(still.begin(), still.end()), {}));
  DecodeOptions tight;
  tight.maxPixelBytes = 4 * 2 * 4 * 2;
  EXPECT_FALSE(JxlFrames::Open(body, tight));
}

}  // namespace
}  // namespace codec_test
