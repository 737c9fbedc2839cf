#include "platform/codec/WebpFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ColorReference.h"
#include "HangGuard.h"
#include "TestPictures.h"

namespace codec_test {
namespace {

using platform::codec::DecodeOptions;
using platform::codec::PixelBuffer;
using platform::codec::WebpFormat;

constexpr int kWidth = 96, kHeight = 64;
constexpr uint32_t kBackground = 0x336699;

// A PAM file of RGB_ALPHA (dwebp -pam) as straight words; empty on anything else.
SourcePicture ReadPam(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  const size_t end = text.find("ENDHDR\n");
  SourcePicture picture;
  if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) return picture;
  auto field = [&](const char* name) {
    const size_t at = text.find(name);
    return at < end ? std::stoi(text.substr(at + std::strlen(name))) : 0;
  };
  const int width = field("WIDTH "), height = field("HEIGHT ");
  if (field("DEPTH ") != 4 || width <= 0 || height <= 0 ||
      file.size() - (end + 7) != static_cast<size_t>(width) * height * 4)
    return picture;
  const uint8_t* p = file.data() + end + 7;
  return Generate(width, height, [&](int x, int y) {
    const uint8_t* px = p + (static_cast<size_t>(y) * width + x) * 4;
    return uint32_t{px[3]} << 24 | uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
  });
}

// dwebp's decode of `file` (in WorkDir()), straight.
SourcePicture Dwebp(const std::string& file) {
  if (!RunCommand("dwebp -quiet -pam " + file + " -o " + file + ".pam")) return {};
  return ReadPam(ReadBytes(WorkDir() / (file + ".pam")));
}

// An animation's first frame as shown: dwebp's decode of the frame alone, put at the
// place its ANMF chunk gives on a clear canvas of the file's size.
SourcePicture FirstFrameShown(const Bytes& animation, const std::string& file) {
  const std::string text(animation.begin(), animation.end());
  const size_t vp8x = text.find("VP8X"), anmf = text.find("ANMF");
  if (vp8x == std::string::npos || anmf == std::string::npos) return {};
  auto le24 = [&](size_t at) {
    return static_cast<int>(animation[at] | animation[at + 1] << 8 | animation[at + 2] << 16);
  };
  const int canvasW = le24(vp8x + 12) + 1, canvasH = le24(vp8x + 15) + 1;
  const int x0 = 2 * le24(anmf + 8), y0 = 2 * le24(anmf + 11);
  if (!RunCommand("webpmux -get frame 1 " + file + " -o " + file + ".1.webp")) return {};
  const SourcePicture frame = Dwebp(file + ".1.webp");
  return Generate(canvasW, canvasH, [&](int x, int y) {
    const bool inside = x >= x0 && y >= y0 && x < x0 + frame.width && y < y0 + frame.height;
    return inside ? frame.At(x - x0, y - y0) : 0u;
  });
}

struct Kind {
  const char* name;
  std::string command;  // writes `file` in WorkDir()
  const char* file;
  bool animated;
  uint32_t frames;
  size_t leastBytes = 0;
};

// The encoders' kinds of WebP, each decoded as dwebp decodes it (premultiplied, and over
// a background), within 1 a channel, and counted as the container lists its frames.
TEST(WebpFormatTest, DecodesEveryKindAsDwebpDoes) {
  const std::string opaque = WritePng(Pattern(kWidth, kHeight, false), "webp_opaque").filename();
  const std::string clear = WritePng(Pattern(kWidth, kHeight, true), "webp_alpha").filename();
  const Kind kinds[] = {
      {"lossy", "cwebp -quiet -q 80 " + opaque + " -o lossy.webp", "lossy.webp", false, 1},
      {"lossy with alpha", "cwebp -quiet -q 80 " + clear + " -o lossy_alpha.webp",
       "lossy_alpha.webp", false, 1},
      {"lossless with alpha", "cwebp -quiet -lossless " + clear + " -o lossless.webp",
       "lossless.webp", false, 1},
      // Over 1 MiB of lossless data, which goes to libwebp in sixteenths.
      {"lossless in slices",
       "convert -seed 3 -size 1280x1024 xc:gray +noise Random noise.png && cwebp -quiet -lossless "
       "-z 0 noise.png -o lossless_slices.webp",
       "lossless_slices.webp", false, 1, size_t{1} << 20},
      // The first frame's clear columns are cropped off: it lies inside the canvas.
      {"animation", "img2webp -loop 0 -lossy " + clear + " -lossless " + opaque + " -o anim.webp",
       "anim.webp", true, 2},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const Bytes body = Encode(kind.command, kind.file);
    ASSERT_FALSE(body.empty());
    ASSERT_GE(body.size(), kind.leastBytes);
    const SourcePicture expected =
        kind.animated ? FirstFrameShown(body, kind.file) : Dwebp(kind.file);
    ASSERT_GT(expected.width, 0);
    for (const std::optional<uint32_t> background :
         {std::optional<uint32_t>(), std::optional(kBackground)}) {
      DecodeOptions options;
      options.background = background;
      const auto picture = WebpFormat().Decode(body, options);
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->frames, kind.frames);
      EXPECT_LE(MaxChannelError(picture->pixels, expected, background), 1)
          << (background ? "over the background" : "premultiplied");
    }
  }
}

// A WebP's ICCP profile shows in the display's colours: within a CIEDE2000 of 1 on
// average and 3 at the 99th percentile of Little CMS's own transform of the same file's
// pixels without the profile; a bad profile leaves the picture as it is.
TEST(WebpFormatTest, AnEmbeddedProfileShowsInTheDisplaysColours) {
  const std::string png = WritePng(Pattern(kWidth, kHeight, false), "webp_icc").filename();
  const struct {
    const char* name;
    const char* profile;  // made by ColorReference; "broken": a cut one
    const char* encode;
  } cases[] = {
      {"lossless Adobe RGB", "adobe-rgb", "-lossless"},
      {"lossy ProPhoto", "prophoto", "-q 90"},
      {"lossless swapped", "swapped", "-lossless"},
      {"lossless, a cut profile", "broken", "-lossless"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool broken = std::string(c.profile) == "broken";
    std::vector<uint8_t> icc = ProfileBytes(broken ? "adobe-rgb" : c.profile);
    if (broken) icc.resize(icc.size() / 2);
    const std::string name = "icc" + std::to_string(n++);
    {
      std::FILE* f = std::fopen((WorkDir() / (name + ".icc")).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(icc.data(), 1, icc.size(), f);
      std::fclose(f);
    }
    // The profile goes into the PNG as it is (no conversion), and on into the WebP.
    const Bytes tagged = Encode("exiftool -q -o " + name + ".png \"-ICC_Profile<=" + name +
                                    ".icc\" " + png + " && cwebp -quiet -metadata icc " + c.encode +
                                    " " + name + ".png -o " + name + ".webp",
                                name + ".webp");
    const Bytes plain =
        Encode("cwebp -quiet " + std::string(c.encode) + " " + png + " -o " + name + "_plain.webp",
               name + "_plain.webp");
    const auto got = WebpFormat().Decode(tagged, {});
    const auto raw = WebpFormat().Decode(plain, {});
    ASSERT_TRUE(got && raw);
    if (broken) {
      EXPECT_EQ(std::memcmp(got->pixels.Data(), raw->pixels.Data(), raw->pixels.ByteSize()), 0);
      continue;
    }
    const PixelBuffer want = LcmsTransform(raw->pixels, icc);
    const DeltaE e = DeltaE2000(got->pixels, want);
    EXPECT_LE(e.mean, 1.0) << e.mean;
    EXPECT_LE(e.p99, 3.0) << e.p99;
    EXPECT_GT(DeltaE2000(raw->pixels, want).mean, 0.5) << "the profile changes nothing";
  }
}

// Cut bodies (an animation's, before its first frame) and sizes past any limit give
// nothing; flipped bits give nothing or a picture of the sides the header gives, and
// never read or write outside.
TEST(WebpFormatTest, BrokenAndHostileBodiesGiveNothing) {
  const std::string clear = WritePng(Pattern(kWidth, kHeight, true), "webp_hostile").filename();
  const std::string opaque = WritePng(Pattern(kWidth, kHeight, false), "webp_hostile_o").filename();
  const Bytes lossy = Encode("cwebp -quiet -q 80 " + clear + " -o h1.webp", "h1.webp");
  const Bytes lossless = Encode("cwebp -quiet -lossless " + clear + " -o h2.webp", "h2.webp");
  const Bytes anim = Encode(
      "img2webp -loop 0 -lossy " + clear + " -lossless " + opaque + " -o h3.webp", "h3.webp");
  HangGuard guard(std::chrono::seconds(60));
  for (const Bytes* body : {&lossy, &lossless, &anim}) {
    ASSERT_GT(body->size(), 64u);
    std::vector<size_t> cuts = {11, 20, 40};
    // An animation cut further is the frames that came whole (WebpFramesTest).
    if (body != &anim) cuts.insert(cuts.end(), {body->size() / 2, body->size() - 1});
    for (const size_t cut : cuts) {
      guard.Arm("cut at " + std::to_string(cut));
      EXPECT_FALSE(WebpFormat().Decode(std::span(*body).first(cut), {})) << "cut at " << cut;
      guard.Disarm();
    }
    for (size_t bit = 0; bit < body->size() * 8; bit += 7) {
      Bytes flipped = *body;
      flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      guard.Arm("bit " + std::to_string(bit));
      const auto picture = WebpFormat().Decode(flipped, {});
      guard.Disarm();
      if (picture) {
        EXPECT_GT(picture->pixels.Width(), 0) << "bit " << bit;
        EXPECT_LE(picture->pixels.ByteSize(), size_t{1} << 30) << "bit " << bit;
      }
    }
  }
  // A canvas of 2^24 square declared over the small picture: refused from the header.
  Bytes giant = lossy;
  ASSERT_EQ(std::string(giant.begin() + 12, giant.begin() + 16), "VP8X");
  for (size_t at = 24; at < 30; ++at) giant[at] = 0xFF;
  EXPECT_FALSE(WebpFormat().Decode(giant, {}));
}

// The pixel memory of the decode below: every block comes from the heap filled with a
// mark, so that another thread sees when the decoder has written the first pixel, and
// whether it wrote the last one before the block went back.
constexpr uint32_t kUnwritten = 0x5A5A5A5Au;
constexpr size_t kLastPixel = size_t{4000} * 3000 - 1;  // rows of 4000 are not padded
std::atomic<uint32_t*> markedBlock{nullptr};
std::atomic<size_t> markedWords{0};
std::atomic<bool> lastPixelWritten{false};
std::mutex markedMutex;

void* MarkedAllocate(size_t bytes, size_t align) {
  void* block = PixelBuffer::HeapMemory().allocate(bytes, align);
  if (block == nullptr) return nullptr;
  std::fill_n(static_cast<uint32_t*>(block), bytes / 4, kUnwritten);
  markedWords = bytes / 4;
  markedBlock = static_cast<uint32_t*>(block);
  return block;
}
void MarkedFree(void* block, size_t bytes) {
  {
    // Not while the other thread looks at the block.
    const std::lock_guard lock(markedMutex);
    if (block == markedBlock.load() && markedWords > kLastPixel) {
      lastPixelWritten = static_cast<const uint32_t*>(block)[kLastPixel] != kUnwritten;
      markedBlock = nullptr;
    }
  }
  PixelBuffer::HeapMemory().free(block, bytes);
}

// A load given up while its photo decodes (on another thread, once the first pixel is
// out) ends with nothing, and without decoding the rest of the picture: lossy, and
// lossless, which goes to libwebp in fewer, larger slices.
TEST(WebpFormatTest, AGivenUpDecodeStopsOnTheWay) {
  const std::string png = "big.png";
  ASSERT_TRUE(RunCommand("convert -seed 1 -size 4000x3000 xc:gray +noise Random " + png));
  const struct {
    const char* name;
    std::string command;
    const char* file;
  } kinds[] = {
      {"lossy", "cwebp -quiet -q 80 -m 0 " + png + " -o big.webp", "big.webp"},
      {"lossless", "cwebp -quiet -lossless -z 0 " + png + " -o big_lossless.webp",
       "big_lossless.webp"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const Bytes body = Encode(kind.command, kind.file);
    ASSERT_GT(body.size(), size_t{1} << 20);  // many slices
    markedBlock = nullptr;
    lastPixelWritten = false;
    static const PixelBuffer::Memory marked = {&MarkedAllocate, &MarkedFree};
    const PixelBuffer::Memory& before = PixelBuffer::MemoryInUse();
    PixelBuffer::UseMemory(marked);
    std::atomic<bool> cancelled{false}, returned{false};
    std::thread canceller([&] {
      while (!returned) {
        {
          const std::lock_guard lock(markedMutex);
          const uint32_t* block = markedBlock.load();
          if (block != nullptr &&
              std::atomic_ref(*const_cast<uint32_t*>(block)).load() != kUnwritten)
            break;
        }
        std::this_thread::yield();
      }
      cancelled = true;
    });
    DecodeOptions options;
    options.cancelled = &cancelled;
    HangGuard guard(std::chrono::seconds(60));
    guard.Arm("the given-up decode");
    const auto picture = WebpFormat().Decode(body, options);
    returned = true;
    guard.Disarm();
    canceller.join();
    PixelBuffer::UseMemory(before);
    EXPECT_FALSE(picture);
    EXPECT_FALSE(lastPixelWritten);
    // The same body, not given up, decodes whole.
    EXPECT_TRUE(WebpFormat().Decode(body, {}));
  }
}

}  // namespace
}  // namespace codec_test
