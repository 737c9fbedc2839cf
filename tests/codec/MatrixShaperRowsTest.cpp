// Curves and a matrix in place of Little CMS's transform, where the profiles allow it.
#include "platform/codec/MatrixShaperRows.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ColorReference.h"

namespace codec_test {
namespace {

using platform::codec::MatrixShaperRows;

struct ProfileClose {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

Profile Open(const std::string& name) {
  const std::vector<uint8_t> bytes = ProfileBytes(name);
  return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// Every level of each channel alone, every grey, and a grid through the cube.
std::vector<uint32_t> Colours() {
  std::vector<uint32_t> words;
  for (uint32_t v = 0; v < 256; ++v)
    for (const uint32_t w : {v << 16, v << 8, v, v * 0x010101u}) words.push_back(0xFF000000u | w);
  for (uint32_t r = 0; r < 256; r += 5)
    for (uint32_t g = 0; g < 256; g += 5)
      for (uint32_t b = 0; b < 256; b += 5) words.push_back(0xFF000000u | r << 16 | g << 8 | b);
  return words;
}

// Between profiles of curves and a matrix, every colour comes out as Little CMS makes it,
// to within one level.
TEST(MatrixShaperRowsTest, GivesWhatLittleCmsGives) {
  const struct {
    const char *from, *to;
  } pairs[] = {{"adobe-rgb", "srgb"}, {"prophoto", "srgb"},  {"display-p3", "srgb"},
               {"swapped", "srgb"},   {"srgb", "adobe-rgb"}, {"display-p3", "prophoto"}};
  const std::vector<uint32_t> words = Colours();
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::string(pair.from) + " to " + pair.to);
    const Profile from = Open(pair.from), to = Open(pair.to);
    const auto rows = MatrixShaperRows::Make(from.get(), to.get(), INTENT_PERCEPTUAL);
    ASSERT_TRUE(rows);
    cmsHTRANSFORM t = cmsCreateTransform(from.get(), TYPE_BGRA_8, to.get(), TYPE_BGRA_8,
                                         INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION);
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> theirs(words.size());
    cmsDoTransform(t, words.data(), theirs.data(), static_cast<cmsUInt32Number>(words.size()));
    cmsDeleteTransform(t);
    // Eight at a time (where the processor can) and one at a time.
    for (const bool plain : {false, true}) {
      std::vector<uint32_t> ours(words.size());
      rows->Convert(words.data(), ours.data(), words.size(), plain);
      int worst = 0;
      size_t at = 0;
      for (size_t i = 0; i < words.size(); ++i)
        for (const int shift : {0, 8, 16}) {
          const int d = std::abs(static_cast<int>(ours[i] >> shift & 0xFF) -
                                 static_cast<int>(theirs[i] >> shift & 0xFF));
          if (d > worst) worst = d, at = i;
        }
      EXPECT_LE(worst, 1) << (plain ? "one at a time: " : "eight at a time: ") << std::hex
                          << words[at] << " became " << ours[at] << ", not " << theirs[at];
    }
  }
}

// 16-bit samples, big-endian and native, with alpha and without, come out as Little CMS's
// exact pipeline makes them, to within one level, the darks included.
TEST(MatrixShaperRowsTest, DeepSamplesGiveWhatLittleCmsExactlyGives) {
  const Profile from = Open("prophoto"), to = Open("srgb");
  const auto rows = MatrixShaperRows::Make(from.get(), to.get(), INTENT_PERCEPTUAL, true);
  ASSERT_TRUE(rows);
  std::vector<uint16_t> levels;
  for (int v = 0; v < 65536; v += 1111) levels.push_back(static_cast<uint16_t>(v));
  for (int v = 1; v < 2048; v += 97) levels.push_back(static_cast<uint16_t>(v));
  levels.push_back(65535);
  for (const bool alpha : {false, true})
    for (const auto order : {MatrixShaperRows::Order::kBig, MatrixShaperRows::Order::kNative}) {
      const bool big = order == MatrixShaperRows::Order::kBig;
      SCOPED_TRACE(std::string(alpha ? "RGBA" : "RGB") + (big ? ", big-endian" : ", native"));
      std::vector<uint8_t> samples;
      const auto put = [&](uint16_t v) {
        const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
        samples.push_back(big ? hi : lo);
        samples.push_back(big ? lo : hi);
      };
      size_t count = 0;
      for (const uint16_t r : levels)
        for (const uint16_t b : levels) {
          put(r), put(static_cast<uint16_t>(65535 - b)), put(b);
          if (alpha) put(static_cast<uint16_t>(r ^ b));
          ++count;
        }
      const cmsUInt32Number format =
          alpha ? (big ? TYPE_RGBA_16_SE : TYPE_RGBA_16) : (big ? TYPE_RGB_16_SE : TYPE_RGB_16);
      cmsHTRANSFORM exact =
          cmsCreateTransform(from.get(), format, to.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL,
                             cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE |
                                 (alpha ? cmsFLAGS_COPY_ALPHA : 0));
      ASSERT_NE(exact, nullptr);
      std::vector<uint32_t> theirs(count);
      cmsDoTransform(exact, samples.data(), theirs.data(), static_cast<cmsUInt32Number>(count));
      cmsDeleteTransform(exact);
      // Eight at a time (native samples, where the processor can) and one at a time.
      for (const bool plain : {false, true}) {
        std::vector<uint32_t> ours(count);
        rows->ConvertDeep(samples.data(), ours.data(), count, alpha, order, plain);
        int worst = 0;
        for (size_t i = 0; i < count; ++i)
          for (const int shift : {0, 8, 16, 24}) {
            const int want =
                shift == 24 && !alpha ? 255 : static_cast<int>(theirs[i] >> shift & 0xFF);
            worst = std::max(worst, std::abs(static_cast<int>(ours[i] >> shift & 0xFF) - want));
          }
        EXPECT_LE(worst, 1) << (plain ? "one at a time" : "eight at a time");
      }
    }
}

// Runs of R, G and B samples come out as the same samples interleaved do, word for word.
TEST(MatrixShaperRowsTest, DeepPlanesGiveWhatInterleavedSamplesGive) {
  const Profile from = Open("prophoto"), to = Open("srgb");
  const auto rows = MatrixShaperRows::Make(from.get(), to.get(), INTENT_PERCEPTUAL, true);
  ASSERT_TRUE(rows);
  std::vector<uint16_t> planes[3], interleaved;
  for (uint32_t i = 0; i < 4099; ++i) {
    const uint16_t rgb[3] = {static_cast<uint16_t>(i * 16), static_cast<uint16_t>(i * 7919),
                             static_cast<uint16_t>(65535 - i * 3)};
    for (int c = 0; c < 3; ++c) planes[c].push_back(rgb[c]), interleaved.push_back(rgb[c]);
  }
  const size_t count = planes[0].size();
  std::vector<uint32_t> want(count);
  rows->ConvertDeep(reinterpret_cast<const uint8_t*>(interleaved.data()), want.data(), count, false,
                    MatrixShaperRows::Order::kNative, true);
  for (const bool plain : {false, true}) {
    std::vector<uint32_t> got(count);
    rows->ConvertDeepPlanes(planes[0].data(), planes[1].data(), planes[2].data(), got.data(), count,
                            plain);
    EXPECT_EQ(got, want) << (plain ? "one at a time" : "eight at a time");
  }
}

// Alpha is kept as it was, whatever the colours become.
TEST(MatrixShaperRowsTest, KeepsAlpha) {
  const Profile from = Open("prophoto"), to = Open("srgb");
  const auto rows = MatrixShaperRows::Make(from.get(), to.get(), INTENT_PERCEPTUAL);
  ASSERT_TRUE(rows);
  for (const bool plain : {false, true}) {
    std::vector<uint32_t> words;
    for (int i = 0; i < 9; ++i) words.push_back(static_cast<uint32_t>(i * 31) << 24 | 0x804020u);
    rows->Convert(words.data(), words.data(), words.size(), plain);
    for (size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i] >> 24, i * 31) << (plain ? "one at a time" : "eight at a time");
      EXPECT_EQ(words[i] & 0xFFFFFF, words[0] & 0xFFFFFF);
    }
  }
}

// Profiles that are more than curves and a matrix, and the intent the matrix cannot
// hold, are left to Little CMS.
TEST(MatrixShaperRowsTest, NoneForTablesGreyOrAbsoluteColorimetry) {
  const Profile srgb = Open("srgb"), lut = Open("v4-lut"), grey = Open("grey-2.2");
  EXPECT_FALSE(MatrixShaperRows::Make(lut.get(), srgb.get(), INTENT_PERCEPTUAL));
  EXPECT_FALSE(MatrixShaperRows::Make(srgb.get(), lut.get(), INTENT_PERCEPTUAL));
  EXPECT_FALSE(MatrixShaperRows::Make(grey.get(), srgb.get(), INTENT_PERCEPTUAL));
  EXPECT_FALSE(MatrixShaperRows::Make(srgb.get(), srgb.get(), INTENT_ABSOLUTE_COLORIMETRIC));
  EXPECT_TRUE(MatrixShaperRows::Make(srgb.get(), srgb.get(), INTENT_RELATIVE_COLORIMETRIC));
}

}  // namespace
}  // namespace codec_test
