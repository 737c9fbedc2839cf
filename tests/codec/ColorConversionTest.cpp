// The conversions of colours the format units share.
#include "platform/codec/ColorConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "ColorReference.h"
#include "platform/codec/PixelBuffer.h"

namespace codec_test {
namespace {

using platform::codec::ColorConversion;
using platform::codec::ColorDescription;
using platform::codec::RowLayout;

// Premultiplied words come out as their straight colours do, premultiplied again: every
// channel, at every alpha (a library that premultiplies for itself left green as it was).
TEST(ColorConversionTest, PremultipliedWordsConvertAsTheirStraightColours) {
  ColorDescription prophoto;
  prophoto.icc = ProfileBytes("prophoto");
  const auto premultiplied =
      ColorConversion::Find(prophoto, nullptr, RowLayout::kPremultipliedWords);
  const auto opaque = ColorConversion::Find(prophoto, nullptr, RowLayout::kOpaqueWords);
  ASSERT_TRUE(premultiplied && opaque);
  std::vector<uint32_t> straight;
  for (uint32_t a : {0u, 1u, 64u, 128u, 200u, 255u})
    for (uint32_t c : {0x400000u, 0x004000u, 0x000040u, 0x80C020u, 0xFFFFFFu})
      straight.push_back(a << 24 | c);
  std::vector<uint32_t> words(straight.size()), opaqueWords(straight.size());
  for (size_t i = 0; i < straight.size(); ++i) {
    words[i] = platform::codec::Premultiply(straight[i]);
    opaqueWords[i] = straight[i] | 0xFF000000u;
  }
  premultiplied->Convert(words.data(), words.data(), words.size());
  opaque->Convert(opaqueWords.data(), opaqueWords.data(), opaqueWords.size());
  for (size_t i = 0; i < straight.size(); ++i) {
    const uint32_t a = straight[i] >> 24;
    const uint32_t want = platform::codec::Premultiply(a << 24 | (opaqueWords[i] & 0xFFFFFF));
    SCOPED_TRACE(testing::Message() << std::hex << straight[i]);
    EXPECT_EQ(words[i] >> 24, a);
    // Through the straight colour a premultiplied channel of alpha a is known to within
    // 255 / (2a): the tolerance grows as alpha falls.
    const int tolerance =
        a == 0 ? 0 : 1 + static_cast<int>(255 / (2 * a)) * static_cast<int>(a) / 255 + 1;
    for (const int shift : {0, 8, 16})
      EXPECT_NEAR(static_cast<int>(words[i] >> shift & 0xFF),
                  static_cast<int>(want >> shift & 0xFF), tolerance);
  }
}

// Nothing said of the colours, or sRGB, on an sRGB display: no conversion at all.
TEST(ColorConversionTest, SrgbOnSrgbNeedsNone) {
  ColorDescription untagged, said, embedded;
  said.srgb = true;
  embedded.icc = ProfileBytes("srgb");
  for (const ColorDescription* d : {&untagged, &said, &embedded})
    for (const RowLayout layout : {RowLayout::kOpaqueWords, RowLayout::kPremultipliedWords})
      EXPECT_EQ(ColorConversion::Find(*d, nullptr, layout), nullptr);
}

// A profile that names a colour space no one knows (the fuzzer's 0xFFFE4020) gives no
// conversion, and is read without the number passing for one of the known ones.
TEST(ColorConversionTest, AnUnknownColourSpaceGivesNone) {
  ColorDescription odd;
  odd.icc = ProfileBytes("adobe-rgb");
  ASSERT_GT(odd.icc.size(), 20u);
  const uint8_t space[] = {0xFF, 0xFE, 0x40, 0x20};
  std::copy(std::begin(space), std::end(space), odd.icc.begin() + 16);
  EXPECT_EQ(ColorConversion::Find(odd, nullptr, RowLayout::kOpaqueWords), nullptr);
}

}  // namespace
}  // namespace codec_test
