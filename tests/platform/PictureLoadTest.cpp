// Loads from an address: the body decoded as it arrives, over the colour the picture
// will stand on, by whichever format unit takes it.
#include <gtest/gtest.h>

#include <QUrl>
#include <filesystem>
#include <string>
#include <vector>

#include "../codec/HangGuard.h"
#include "../codec/PngWriter.h"
#include "LocalServer.h"
#include "platform/Bitmap.h"
#include "platform/Download.h"
#include "platform/PictureDecoder.h"
#include "platform/codec/SpareBlock.h"

namespace platform {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures";

std::string FileUrl(const std::string& name) {
  return QUrl::fromLocalFile(QString::fromStdString((kFixtures / name).string()))
      .toString()
      .toStdString();
}

constexpr uint32_t kGrey = 0x808080;  // a colour value: 0x00BBGGRR

// 16-bit truecolour with a transparent colour: the kind Qt's own reader scrambles.
// Every third pixel has the transparent colour; the others step through the range.
struct DeepPicture {
  static constexpr uint16_t kClear[3] = {0x1234, 0xABCD, 0x0F0F};
  codec_test::PngRecipe recipe;
  std::string bytes;

  DeepPicture(uint32_t width, uint32_t height) {
    recipe.width = width;
    recipe.height = height;
    recipe.depth = 16;
    recipe.colourType = 2;
    for (uint32_t i = 0; i < width * height; ++i)
      for (int c = 0; c < 3; ++c)
        recipe.samples.push_back(
            i % 3 == 0 ? kClear[c] : static_cast<uint16_t>((i * 977 + c * 31337) & 0xFFFF));
    for (uint16_t v : kClear) {
      recipe.transparency.push_back(static_cast<uint8_t>(v >> 8));
      recipe.transparency.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    recipe.idatSize = 97;  // image data in many small chunks
    const std::vector<uint8_t> png = codec_test::WritePng(recipe);
    bytes.assign(png.begin(), png.end());
  }

  // What pixel i must show over the grey: grey where it is transparent, else each
  // sample reduced to 8 bits, rounded.
  uint32_t Expected(uint32_t i) const {
    if (i % 3 == 0) return kGrey;
    auto eight = [&](int c) { return (uint32_t{recipe.samples[i * 3 + c]} * 255 + 32767) / 65535; };
    return eight(0) | eight(1) << 8 | eight(2) << 16;
  }
};

class PictureLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
  }
  LocalServer server_;
};

TEST_F(PictureLoadTest, APngArrivingInPiecesIsDecodedOverTheBackgroundItWillStandOn) {
  const DeepPicture deep(37, 23);
  // The head at once, then the rest of the body a byte at a time.
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(deep.bytes.size()) +
      "\r\nConnection: close\r\n\r\n";
  server_.Route("/deep.png", {head, 0, false, 0, false, deep.bytes, 0});
  const auto picture = DecodedPicture::Load(server_.Url("/deep.png"), kGrey);
  ASSERT_EQ(picture->FrameDimensionsCount(), 1);
  EXPECT_EQ(picture->FrameCount(), 1u);
  ASSERT_EQ(picture->Width(), 37);
  ASSERT_EQ(picture->Height(), 23);
  Bitmap target(37, 23);
  target.FillRect({0, 0, 37, 23}, kGrey);
  ASSERT_TRUE(picture->DrawOver(target));
  for (uint32_t i = 0; i < 37 * 23; ++i)
    ASSERT_EQ(target.Pixel(static_cast<int>(i % 37), static_cast<int>(i / 37)), deep.Expected(i))
        << "pixel " << i % 37 << ", " << i / 37;
}

// A format whose unit streams is decoded as it arrives: a PNG broken in its first chunk
// ends the load there, without waiting for a rest of the body that never comes.
TEST_F(PictureLoadTest, APngBrokenInItsHeaderEndsTheLoadWithoutTheRestOfTheBody) {
  const auto saved = Download::Settings();
  Download::Settings().stallTimeoutMs = 3600 * 1000;
  std::string png = DeepPicture(37, 23).bytes;
  png[29] ^= 0x5A;  // the header chunk's check value
  server_.Route("/broken.png", {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(png.size()) +
                                    "\r\nConnection: close\r\n\r\n" + png.substr(0, 100),
                                0, /*stall=*/true});
  codec_test::HangGuard guard(std::chrono::seconds(60));
  guard.Arm("a load that stalls after a broken PNG header");
  const auto picture = DecodedPicture::Load(server_.Url("/broken.png"), kGrey);
  guard.Disarm();
  Download::Settings() = saved;
  EXPECT_EQ(picture->FrameDimensionsCount(), 0);
}

// Whatever a unit of the registry takes loads, and what none takes, or a body cut
// short, loads nothing.
TEST_F(PictureLoadTest, EveryFormatTheRegistryKnowsLoadsAndNothingElseDoes) {
  const DeepPicture deep(5, 4);
  server_.Route("/cut.png", {Response("200 OK", deep.bytes.substr(0, deep.bytes.size() - 30))});
  const struct {
    std::string address;
    int frames, width, height;
  } cases[] = {
      {FileUrl("anim.gif"), 3, 0, 0},    // through Qt's readers, its frames counted
      {FileUrl("pages.tiff"), 2, 0, 0},  // pages
      {FileUrl("transparent.png"), 1, 400, 300},
      {FileUrl("page.html"), 0, 0, 0},      // no format takes it
      {FileUrl("truncated.png"), 0, 0, 0},  // a PNG cut short
      {server_.Url("/cut.png"), 0, 0, 0},   // the same over the network, whole as a download
      {(kFixtures / "anim.gif").string(), 3, 0, 0},  // a plain path is a file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto picture = DecodedPicture::Load(c.address, kGrey);
    EXPECT_EQ(picture->FrameDimensionsCount(), c.frames > 0 ? 1 : 0);
    EXPECT_EQ(static_cast<int>(picture->FrameCount()), c.frames);
    if (c.width > 0) {
      EXPECT_EQ(picture->Width(), c.width);
      EXPECT_EQ(picture->Height(), c.height);
    }
  }
}

// An RGB picture of 2048 x 1024 (just large enough for its pixels' block to be kept
// when it goes), smooth so that it compresses to a few KiB, in one of two patterns.
struct LargePicture {
  static constexpr uint32_t kWidth = 2048, kHeight = 1024;
  int pattern;
  std::string bytes;

  explicit LargePicture(int which) : pattern(which) {
    codec_test::PngRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.colourType = 2;
    recipe.filter = 1;
    recipe.idatSize = 8192;
    recipe.samples.reserve(size_t{kWidth} * kHeight * 3);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint32_t rgb = Expected(x, y);
        for (int c = 0; c < 3; ++c) recipe.samples.push_back(rgb >> (8 * c) & 0xFF);
      }
    const std::vector<uint8_t> png = codec_test::WritePng(recipe);
    bytes.assign(png.begin(), png.end());
  }
  uint32_t Expected(uint32_t x, uint32_t y) const {  // a colour value, 0x00BBGGRR
    return pattern == 0 ? (x & 0xFF) | (y & 0xFF) << 8 | 0x40 << 16
                        : (y & 0xFF) | 0x90 << 8 | (x & 0xFF) << 16;
  }
};

// Stepping from one large picture to the next of its size, the next is decoded into
// the memory the last one gave back, which is in already; a block fresh from the system
// costs the kernel clearing it, as much as the decode and unevenly from load to load.
// So it must not hang on how the body comes: at once, mostly at once with a trickled
// end, or a byte at a time, the decode takes the same memory and gives the same pixels.
TEST_F(PictureLoadTest, ALargePictureIsDecodedWhereTheLastOneStoodAtEveryPace) {
  const LargePicture last(0), next(1);
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(next.bytes.size()) +
      "\r\nConnection: close\r\n\r\n";
  const size_t end = 4096;
  ASSERT_GT(next.bytes.size(), end);
  server_.Route("/last.png", {Response("200 OK", last.bytes)});
  server_.Route("/whole.png", {head + next.bytes});
  server_.Route("/end-trickled.png", {head + next.bytes.substr(0, next.bytes.size() - end), 0,
                                      false, 0, false, next.bytes.substr(next.bytes.size() - end)});
  server_.Route("/trickled.png", {head, 0, false, 0, false, next.bytes});
  const int w = LargePicture::kWidth, h = LargePicture::kHeight;
  codec::SpareBlock& spare = codec::SpareBlock::Pictures();
  for (const char* path : {"/whole.png", "/end-trickled.png", "/trickled.png"}) {
    SCOPED_TRACE(path);
    spare.Release();
    {
      const auto shown = DecodedPicture::Load(server_.Url("/last.png"), kGrey);
      Bitmap target(w, h);
      target.FillRect({0, 0, w, h}, kGrey);
      ASSERT_TRUE(shown->DrawOver(target));  // the pixels are the bitmap's now
    }
    ASSERT_GE(spare.KeptBytes(), size_t{LargePicture::kWidth} * LargePicture::kHeight * 4)
        << "the last picture's block is kept when it goes";
    const auto picture = DecodedPicture::Load(server_.Url(path), kGrey);
    ASSERT_EQ(picture->Width(), w);
    ASSERT_EQ(picture->Height(), h);
    EXPECT_EQ(spare.KeptBytes(), 0u) << "the block was taken by this decode";
    Bitmap target(w, h);
    target.FillRect({0, 0, w, h}, kGrey);
    ASSERT_TRUE(picture->DrawOver(target));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(target.Pixel(x, y), next.Expected(x, y)) << "pixel " << x << ", " << y;
  }
  spare.Release();
}

}  // namespace
}  // namespace platform
