// Our rows of 16-bit samples from deep Y'CbCr planes, against libavif's conversion of
// the same planes.
#include "platform/codec/DeepYuvRows.h"

#include <avif/avif.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace codec_test {
namespace {

using platform::codec::DeepYuvRows;

struct ImageDestroy {
  void operator()(avifImage* i) const { avifImageDestroy(i); }
};

// Over every matrix, range, depth and subsampling drawn, on sides wider than one run, odd
// and even (whose last pixel's chroma has none beside it), each sample comes within one
// 16-bit level of libavif's, eight at a time and one at a time; codes past the depth's top
// (which a broken stream may hold) are clamped as libavif clamps them.
TEST(DeepYuvRowsTest, GiveLibavifsSamples) {
  constexpr uint32_t kHeight = 7;
  const struct {
    avifPixelFormat format;
    DeepYuvRows::Chroma chroma;
  } formats[] = {{AVIF_PIXEL_FORMAT_YUV444, DeepYuvRows::Chroma::k444},
                 {AVIF_PIXEL_FORMAT_YUV422, DeepYuvRows::Chroma::k422},
                 {AVIF_PIXEL_FORMAT_YUV420, DeepYuvRows::Chroma::k420},
                 {AVIF_PIXEL_FORMAT_YUV400, DeepYuvRows::Chroma::kMonochrome}};
  std::mt19937 random(7);
  int cases = 0;
  for (const uint32_t kWidth : {271u, 258u})
    for (const auto& format : formats)
      for (const uint32_t depth : {10u, 12u})
        for (const bool full : {true, false})
          for (const uint8_t matrix : {0, 1, 2, 4, 5, 6, 7, 8, 9}) {
            // What libavif itself refuses, or grey, which has no matrix.
            if ((matrix == 0 && format.chroma != DeepYuvRows::Chroma::k444) ||
                (matrix == 8 && !full) ||
                (format.chroma == DeepYuvRows::Chroma::kMonochrome && matrix != 1))
              continue;
            SCOPED_TRACE(std::to_string(kWidth) + " wide, format " + std::to_string(format.format) +
                         ", " + std::to_string(depth) + " bits, " + (full ? "full" : "limited") +
                         " range, matrix " + std::to_string(matrix));
            std::unique_ptr<avifImage, ImageDestroy> image(
                avifImageCreate(kWidth, kHeight, depth, format.format));
            image->yuvRange = full ? AVIF_RANGE_FULL : AVIF_RANGE_LIMITED;
            image->matrixCoefficients = matrix;
            ASSERT_EQ(avifImageAllocatePlanes(image.get(), AVIF_PLANES_YUV), AVIF_RESULT_OK);
            const int planes = format.chroma == DeepYuvRows::Chroma::kMonochrome ? 1 : 3;
            const uint32_t top = (1u << depth) - 1;
            for (int c = 0; c < planes; ++c) {
              const uint32_t rows =
                  c == 0 || format.format != AVIF_PIXEL_FORMAT_YUV420 ? kHeight : (kHeight + 1) / 2;
              const uint32_t columns =
                  c == 0 || format.format == AVIF_PIXEL_FORMAT_YUV444 ? kWidth : (kWidth + 1) / 2;
              for (uint32_t y = 0; y < rows; ++y) {
                auto* row =
                    reinterpret_cast<uint16_t*>(image->yuvPlanes[c] + y * image->yuvRowBytes[c]);
                for (uint32_t x = 0; x < columns; ++x) {
                  const uint32_t v = random() % (top + 40);
                  row[x] = static_cast<uint16_t>(v);
                }
              }
            }
            std::vector<uint16_t> theirs(size_t{kWidth} * kHeight * 3);
            avifRGBImage rgb;
            avifRGBImageSetDefaults(&rgb, image.get());
            rgb.depth = 16;
            rgb.format = AVIF_RGB_FORMAT_RGB;
            rgb.pixels = reinterpret_cast<uint8_t*>(theirs.data());
            rgb.rowBytes = kWidth * 6;
            ASSERT_EQ(avifImageYUVToRGB(image.get(), &rgb), AVIF_RESULT_OK);

            DeepYuvRows::Planes p;
            const auto plane = [&](int c) {
              return reinterpret_cast<const uint16_t*>(image->yuvPlanes[c]);
            };
            p.y = plane(AVIF_CHAN_Y), p.u = plane(AVIF_CHAN_U), p.v = plane(AVIF_CHAN_V);
            p.yStride = image->yuvRowBytes[AVIF_CHAN_Y] / 2;
            p.uStride = image->yuvRowBytes[AVIF_CHAN_U] / 2;
            p.vStride = image->yuvRowBytes[AVIF_CHAN_V] / 2;
            p.width = kWidth, p.height = kHeight, p.depth = static_cast<int>(depth);
            p.chroma = format.chroma;
            const auto ours = DeepYuvRows::Make(p, matrix, full);
            ASSERT_TRUE(ours);
            for (const bool plain : {false, true}) {
              int worst = 0;
              std::string where;
              for (uint32_t y = 0; y < kHeight; ++y) {
                std::vector<uint16_t> r(kWidth), g(kWidth), b(kWidth);
                ours->Row(y, 0, kWidth, r.data(), g.data(), b.data(), plain);
                for (uint32_t x = 0; x < kWidth; ++x) {
                  const uint16_t* want = &theirs[(size_t{y} * kWidth + x) * 3];
                  for (const auto& [got, c] : {std::pair{r[x], 0}, {g[x], 1}, {b[x], 2}}) {
                    const int d = std::abs(static_cast<int>(got) - static_cast<int>(want[c]));
                    if (d > worst)
                      worst = d, where = std::to_string(x) + "," + std::to_string(y) + " channel " +
                                         std::to_string(c);
                  }
                }
              }
              EXPECT_LE(worst, 1) << (plain ? "one at a time" : "eight at a time") << ", at "
                                  << where;
            }
            ++cases;
          }
  EXPECT_GT(cases, 0);
}

// What libavif does not draw this way is left to it.
TEST(DeepYuvRowsTest, NoneForWhatLibavifDrawsOtherwise) {
  std::vector<uint16_t> samples(64, 512);
  DeepYuvRows::Planes p;
  p.y = p.u = p.v = samples.data();
  p.yStride = p.uStride = p.vStride = 8;
  p.width = p.height = 8;
  EXPECT_TRUE(DeepYuvRows::Make(p, 1, true));
  EXPECT_FALSE(DeepYuvRows::Make(p, 12, true));  // derived from the primaries
  EXPECT_FALSE(DeepYuvRows::Make(p, 10, true));  // constant luminance
  EXPECT_FALSE(DeepYuvRows::Make(p, 14, true));  // ICtCp
  EXPECT_FALSE(DeepYuvRows::Make(p, 8, false));  // YCgCo in limited range
  p.depth = 8;
  EXPECT_FALSE(DeepYuvRows::Make(p, 1, true));
  p.depth = 10;
  p.chroma = DeepYuvRows::Chroma::k420;
  EXPECT_FALSE(DeepYuvRows::Make(p, 0, true));  // identity, subsampled
}

}  // namespace
}  // namespace codec_test
