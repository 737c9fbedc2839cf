// The units on libraries (Qt's readers, libjpeg, libjxl, libavif, libheif) against the picture's
// limit: small hostile files that ask for far more memory than their pixels are refused at once,
// and a picture decodes with room for what the unit counts, not with room for its pixels alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "HangGuard.h"
#include "HostilePictures.h"
#include "TestPictures.h"
#include "platform/codec/AvifFormat.h"
#include "platform/codec/HeifFormat.h"
#include "platform/codec/JpegFormat.h"
#include "platform/codec/JxlFormat.h"
#include "platform/codec/WebpFormat.h"
#include "platform/codec/qt/QtReaderFormat.h"

namespace codec_test {
namespace {

using platform::codec::DecodeOptions;
using platform::codec::FormatDecoder;

const platform::codec::QtReaderFormat kQt;
const platform::codec::JpegFormat kJpeg;
const platform::codec::JxlFormat kJxl;
const platform::codec::AvifFormat kAvif;
const platform::codec::HeifFormat kHeif;
const platform::codec::WebpFormat kWebp;

TEST(FormatBudget, HostilePicturesAreRefusedAtTheDefaultLimit) {
  const Bytes lossy = Encode("convert -size 16x16 xc:gray -quality 50 f.webp", "f.webp");
  const Bytes alpha =
      Encode("convert -size 16x16 'xc:rgba(90,120,200,0.5)' -quality 50 fa.webp", "fa.webp");
  struct Case {
    const char* name;
    const FormatDecoder& unit;
    Bytes body;
  };
  const Case cases[] = {
      // libjpeg's coefficient buffer of 1.5 GB besides 1 GB of pixels.
      {"progressive JPEG, 16000 square", kJpeg, ProgressiveJpeg(16000, 50)},
      // Qt's image and the copy: 2 GiB; a lossless one's ARGB buffer besides.
      {"lossless WebP, 16384 square", kQt, LosslessWebp(16384)},
      // An animation's canvas besides the frame and the copy.
      {"lossy WebP animation, 16384 square", kQt, AnimatedWebp(16384, WebpFrameChunks(lossy))},
      {"lossy WebP animation with alpha", kQt, AnimatedWebp(16384, WebpFrameChunks(alpha))},
      // libwebp's ARGB buffer besides 1 GiB of pixels; an animation's canvas of 1 GiB
      // besides the frame's alpha plane and libwebp's lossless decode of it.
      {"lossless WebP through libwebp", kWebp, LosslessWebp(16384)},
      {"lossy WebP animation through libwebp", kWebp, AnimatedWebp(16384, WebpFrameChunks(lossy))},
      {"lossy WebP animation with alpha through libwebp", kWebp,
       AnimatedWebp(16384, WebpFrameChunks(alpha))},
      // The canvas, the restored frame's copy and ours.
      {"GIF, 16383 square", kQt, Gif(16383)},
      {"tiled TIFF, 16384 square", kQt, TiledTiff(16384)},
      // libjxl's own images besides the output.
      {"JPEG XL, 16384 square", kJxl, CroppedJxl(16384, false)},
      {"JPEG XL with alpha, 16384 square", kJxl, CroppedJxl(16384, true)},
  };
  HangGuard guard(std::chrono::seconds(10));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.body.empty());
    guard.Arm(c.name);
    EXPECT_FALSE(c.unit.Decode(c.body, DecodeOptions{}));
    guard.Disarm();
  }
}

TEST(FormatBudget, APictureDecodesWithRoomForWhatItsUnitCounts) {
  constexpr int64_t kW = 96, kH = 64, kPixels = kW * kH * 4;
  const std::string opaque = WritePng(Pattern(kW, kH, false), "budget").filename();
  const std::string clear = WritePng(Pattern(kW, kH, true), "budget_alpha").filename();
  struct Case {
    const char* name;
    const FormatDecoder& unit;
    std::string command, file;
    // Refused with room for this much: the pixels and what the unit did not count.
    int64_t tight;
    // Decoded with room for this much: what the unit counts, with some to spare.
    int64_t roomy;
  };
  const std::string a = " " + clear + " ", o = " " + opaque + " ";
  const Case cases[] = {
      // Written straight into the words: the pixels and a few rows.
      {"baseline JPEG", kQt, "convert" + o + "b.jpg", "b.jpg", kPixels - 1,
       kPixels + kW * 256 + (64 << 10)},
      // The coefficient buffer of three components sampled 2x2, 1x1, 1x1 besides.
      {"progressive JPEG", kQt, "convert" + o + "-interlace JPEG p.jpg", "p.jpg",
       kPixels + kW * 256, kPixels * 7 / 4 + kW * 256 + (64 << 10)},
      // Qt's image and the copy; a lossless picture's ARGB buffer besides.
      {"lossy WebP", kQt, "convert" + o + "l.webp", "l.webp", kPixels, 2 * kPixels + (64 << 10)},
      {"lossless WebP", kQt, "convert" + a + "-define webp:lossless=true n.webp", "n.webp",
       2 * kPixels, 3 * kPixels + (64 << 10)},
      // The pixels and libwebp's rows of macroblocks; a lossless picture's ARGB buffer.
      {"lossy WebP through libwebp", kWebp, "cwebp -quiet" + o + "-o w.webp", "w.webp",
       kPixels + kW * 256 - 1, kPixels + kW * 256 + (64 << 10)},
      {"lossless WebP through libwebp", kWebp, "cwebp -quiet -lossless" + a + "-o wn.webp",
       "wn.webp", 2 * kPixels - 1, 2 * kPixels + (64 << 10)},
      {"GIF", kQt, "convert" + o + "g.gif", "g.gif", kPixels, 2 * kPixels + (64 << 10)},
      {"TIFF", kQt, "convert" + o + "-compress lzw t.tiff", "t.tiff", kPixels,
       2 * kPixels + kPixels + (64 << 10)},
      {"BMP", kQt, "convert" + o + "BMP3:b.bmp", "b.bmp", kPixels, 2 * kPixels + (64 << 10)},
      // The output, libjxl's images and what it allocates through its manager.
      {"JPEG XL", kJxl, "cjxl" + a + "j.jxl", "j.jxl", kPixels, kPixels * 3 + (4 << 20)},
      // The planes twice (dav1d's, a grid's whole image) and the words.
      {"AVIF", kAvif, "avifenc" + a + "h.avif", "h.avif", kPixels, 3 * kPixels + (1 << 20)},
      // The planes, their copy, the RGBA and the words at the most.
      {"HEIC", kHeif, "heif-enc" + o + "-o h.heic", "h.heic", kPixels, 2 * kPixels + (1 << 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes body = Encode(c.command, c.file);
    ASSERT_FALSE(body.empty());
    DecodeOptions options;
    options.maxPixelBytes = c.tight;
    EXPECT_FALSE(c.unit.Decode(body, options));
    options.maxPixelBytes = c.roomy;
    EXPECT_TRUE(c.unit.Decode(body, options));
  }
}

}  // namespace
}  // namespace codec_test
