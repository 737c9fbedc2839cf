// The fuzzing seeds: each valid one decodes to libpng's pixels, and every one, valid
// or broken, gets the same answer from every decoder.
#include <gtest/gtest.h>

#include "LibpngReference.h"
#include "PngSeeds.h"
#include "PngTestCases.h"

namespace {

using namespace codec_test;

TEST(PngSeeds, ValidSeedsMatchLibpngAndEveryDecoderAgrees) {
  int valid = 0;
  for (const PngSeed& seed : PngSeeds()) {
    SCOPED_TRACE(seed.name);
    EXPECT_EQ(DecodersAgree(seed.body, {}, seed.body.size() < 4000), "");
    if (!seed.valid) continue;
    ++valid;
    const auto reference = DecodeWithLibpng(seed.body);
    ASSERT_TRUE(reference);
    const auto picture = DecodeWhole(seed.body);
    ASSERT_TRUE(picture);
    EXPECT_EQ(FirstDifference(picture->pixels, *reference, {}, reference->depth == 16 ? 1 : 0), "");
  }
  EXPECT_GT(valid, 30);  // the seeds of every colour type and depth are among them
}

}  // namespace
