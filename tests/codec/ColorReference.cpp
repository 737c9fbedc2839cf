#include "ColorReference.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <memory>

#include "PngWriter.h"
#include "TestPictures.h"

namespace codec_test {

namespace {

using platform::codec::PixelBuffer;

struct Closer {
  void operator()(void* p) const {
    if (p != nullptr) cmsCloseProfile(p);
  }
};
using Profile = std::unique_ptr<void, Closer>;

cmsCIExyY Xy(double x, double y) {
  return {x, y, 1.0};
}

Profile Rgb(const cmsCIExyY& white, const cmsCIExyYTRIPLE& p, cmsToneCurve* curve) {
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile made(cmsCreateRGBProfile(&white, &p, curves));
  cmsFreeToneCurve(curve);
  return made;
}

cmsToneCurve* SrgbCurve() {
  const double p[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, p);
}

Profile Make(const std::string& name) {
  const cmsCIExyY d65 = Xy(0.3127, 0.3290), d50 = Xy(0.3457, 0.3585);
  if (name == "srgb") return Profile(cmsCreate_sRGBProfile());
  if (name == "adobe-rgb")
    return Rgb(d65, {Xy(0.64, 0.33), Xy(0.21, 0.71), Xy(0.15, 0.06)}, cmsBuildGamma(nullptr, 2.2));
  if (name == "prophoto")
    return Rgb(d50, {Xy(0.7347, 0.2653), Xy(0.1596, 0.8404), Xy(0.0366, 0.0001)},
               cmsBuildGamma(nullptr, 1.8));
  if (name == "display-p3")
    return Rgb(d65, {Xy(0.680, 0.320), Xy(0.265, 0.690), Xy(0.150, 0.060)}, SrgbCurve());
  if (name == "swapped")
    return Rgb(d65, {Xy(0.30, 0.60), Xy(0.64, 0.33), Xy(0.15, 0.06)}, SrgbCurve());
  if (name == "bt2020-linear")
    return Rgb(d65, {Xy(0.708, 0.292), Xy(0.170, 0.797), Xy(0.131, 0.046)},
               cmsBuildGamma(nullptr, 1.0));
  if (name == "grey-2.2" || name == "grey-linear") {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, name == "grey-2.2" ? 2.2 : 1.0);
    Profile made(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return made;
  }
  if (name == "v4-lut") {
    // Adobe RGB's colours as a version 4 device link-free LUT profile: its A2B and B2A
    // tables sampled from the matrix profile.
    Profile adobe = Make("adobe-rgb");
    Profile lab(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM t =
        cmsCreateTransform(adobe.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
    cmsHPROFILE p = cmsTransform2DeviceLink(t, 4.3, cmsFLAGS_GUESSDEVICECLASS);
    cmsDeleteTransform(t);
    // A device link from RGB to Lab, saved as an input profile: its A2B0 is the LUT.
    cmsSetDeviceClass(p, cmsSigInputClass);
    cmsSetPCS(p, cmsSigLabData);
    return Profile(p);
  }
  return nullptr;
}

std::vector<uint8_t> Save(void* profile) {
  cmsUInt32Number size = 0;
  if (profile == nullptr || !cmsSaveProfileToMem(profile, nullptr, &size)) return {};
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  return bytes;
}

}  // namespace

std::vector<uint8_t> ProfileBytes(const std::string& name) {
  return Save(Make(name).get());
}

std::string WriteProfile(const std::string& name) {
  const std::vector<uint8_t> bytes = ProfileBytes(name);
  const std::string path = (WorkDir() / (name + ".icc")).string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

PixelBuffer LcmsTransform(const PixelBuffer& words, const std::vector<uint8_t>& source,
                          const std::vector<uint8_t>& display) {
  Profile from(cmsOpenProfileFromMem(source.data(), static_cast<cmsUInt32Number>(source.size())));
  Profile to(display.empty() ? cmsCreate_sRGBProfile()
                             : cmsOpenProfileFromMem(display.data(),
                                                     static_cast<cmsUInt32Number>(display.size())));
  const bool grey = from && cmsGetColorSpace(from.get()) == cmsSigGrayData;
  const cmsUInt32Number in =
      grey ? COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3) : TYPE_BGRA_8;
  cmsHTRANSFORM t = cmsCreateTransform(from.get(), in, to.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION);
  PixelBuffer out = PixelBuffer::Allocate(words.Width(), words.Height());
  if (t == nullptr || out.Empty()) return {};
  for (int y = 0; y < words.Height(); ++y) {
    cmsDoTransform(t, words.Row(y), out.Row(y), static_cast<cmsUInt32Number>(words.Width()));
    for (int x = 0; x < words.Width(); ++x) out.Row(y)[x] |= 0xFF000000u;
  }
  cmsDeleteTransform(t);
  return out;
}

PixelBuffer LcmsTransformCmyk(const std::vector<uint8_t>& inks, int width, int height,
                              const std::vector<uint8_t>& source, bool inverted) {
  Profile from(cmsOpenProfileFromMem(source.data(), static_cast<cmsUInt32Number>(source.size())));
  Profile to(cmsCreate_sRGBProfile());
  cmsHTRANSFORM t =
      cmsCreateTransform(from.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, to.get(),
                         TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION);
  PixelBuffer out = PixelBuffer::Allocate(width, height);
  if (t == nullptr || out.Empty()) return {};
  for (int y = 0; y < height; ++y) {
    cmsDoTransform(t, inks.data() + size_t{4} * width * y, out.Row(y),
                   static_cast<cmsUInt32Number>(width));
    for (int x = 0; x < width; ++x) out.Row(y)[x] |= 0xFF000000u;
  }
  cmsDeleteTransform(t);
  return out;
}

std::vector<uint8_t> DefaultCmykProfile() {
  std::ifstream in("/usr/share/color/icc/ghostscript/default_cmyk.icc", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int ErrorOver(const PixelBuffer& got, const PixelBuffer& straight, const SourcePicture& alphaOf,
              uint32_t background) {
  int most = 0;
  for (int y = 0; y < got.Height(); ++y)
    for (int x = 0; x < got.Width(); ++x) {
      const int a = static_cast<int>(alphaOf.At(x, y) >> 24);
      for (const int shift : {0, 8, 16}) {
        const int colour = static_cast<int>(straight.Row(y)[x] >> shift & 0xFF);
        const int under = static_cast<int>(background >> shift & 0xFF);
        const int want = (colour * a + under * (255 - a) + 127) / 255;
        most = std::max(most, std::abs(static_cast<int>(got.Row(y)[x] >> shift & 0xFF) - want));
      }
    }
  return most;
}

void ExpectToneMappedPqLadder(const PixelBuffer& pixels) {
  const auto level = [&](int i) { return static_cast<int>(pixels.Row(1)[i * 4 + 1] & 0xFF); };
  const uint32_t word = pixels.Row(1)[9];
  EXPECT_EQ(word >> 16 & 0xFF, word & 0xFF);  // grey stays grey
  EXPECT_EQ(word >> 8 & 0xFF, word & 0xFF);
  EXPECT_GT(level(0), 20);  // about 5 cd/m²: dark, not black
  EXPECT_LT(level(0), 64);
  EXPECT_GT(level(1), 128);  // about 92 cd/m²: grey
  EXPECT_LT(level(1), 190);
  EXPECT_GT(level(2), 160);  // reference white: light, not clipped
  EXPECT_LT(level(2), 240);
  EXPECT_GE(level(3), 250);  // 1000 cd/m²: the display's white
}

DeltaE DeltaE2000(const PixelBuffer& got, const PixelBuffer& want) {
  if (got.Width() != want.Width() || got.Height() != want.Height() || got.Empty())
    return {1e9, 1e9};
  Profile srgb(cmsCreate_sRGBProfile());
  Profile lab(cmsCreateLab4Profile(nullptr));
  cmsHTRANSFORM t = cmsCreateTransform(srgb.get(), TYPE_BGRA_8, lab.get(), TYPE_Lab_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0);
  std::vector<double> d;
  std::vector<cmsCIELab> a(static_cast<size_t>(got.Width())), b(a.size());
  for (int y = 0; y < got.Height(); ++y) {
    cmsDoTransform(t, got.Row(y), a.data(), static_cast<cmsUInt32Number>(got.Width()));
    cmsDoTransform(t, want.Row(y), b.data(), static_cast<cmsUInt32Number>(got.Width()));
    for (size_t x = 0; x < a.size(); ++x) d.push_back(cmsCIE2000DeltaE(&a[x], &b[x], 1, 1, 1));
  }
  cmsDeleteTransform(t);
  DeltaE e;
  for (const double v : d) e.mean += v;
  e.mean /= static_cast<double>(d.size());
  std::sort(d.begin(), d.end());
  e.p99 = d[std::min(d.size() - 1, d.size() * 99 / 100)];
  // Told, so a run shows each case's figures.
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::printf("[ dE2000 ] %s.%s: mean %.2f, 99th percentile %.2f\n",
              test != nullptr ? test->test_suite_name() : "", test != nullptr ? test->name() : "",
              e.mean, e.p99);
  return e;
}

std::vector<uint16_t> DarkGradient(int width, int height, int channels, int bits) {
  // Tints, a band of rows each: grey, warm, green and blue, the last two past sRGB's
  // gamut in BT.2020.
  constexpr double kTints[][3] = {{1, 1, 1}, {1, 0.55, 0.3}, {0.25, 1, 0.4}, {0.3, 0.45, 1}};
  const double top = (1 << bits) - 1;
  std::vector<uint16_t> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double* tint = kTints[y * 4 / height];
      const double light = 0.02 * x / (width - 1);
      for (int c = 0; c < channels; ++c) {
        const double level = c == 3 ? top : std::round(light * tint[channels == 1 ? 0 : c] * top);
        samples.push_back(static_cast<uint16_t>(std::lround(level * 65535 / top)));
      }
    }
  return samples;
}

std::string WriteDeepPng(const std::vector<uint16_t>& samples, int width, int height, int channels,
                         const std::string& name, const std::vector<uint8_t>& profile) {
  PngRecipe r;
  r.width = static_cast<uint32_t>(width);
  r.height = static_cast<uint32_t>(height);
  r.depth = 16;
  r.colourType = channels == 1 ? 0 : channels == 4 ? 6 : 2;
  r.samples = samples;
  if (!profile.empty()) r.colour = {IccpChunk(profile)};
  const std::vector<uint8_t> bytes = WritePng(r);
  const std::string path = (WorkDir() / (name + ".png")).string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

PixelBuffer LcmsTransform16(const std::vector<uint16_t>& samples, int width, int height,
                            int channels, const std::vector<uint8_t>& source) {
  Profile from(cmsOpenProfileFromMem(source.data(), static_cast<cmsUInt32Number>(source.size())));
  Profile to(cmsCreate_sRGBProfile());
  const cmsUInt32Number in = channels == 1   ? TYPE_GRAY_16
                             : channels == 4 ? TYPE_RGBA_16
                                             : TYPE_RGB_16;
  // Little CMS's exact pipeline: its optimised 16-bit transforms stray by several levels
  // in the darks.
  cmsHTRANSFORM t = cmsCreateTransform(from.get(), in, to.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
  PixelBuffer out = PixelBuffer::Allocate(width, height);
  if (t == nullptr || out.Empty()) return {};
  for (int y = 0; y < height; ++y) {
    cmsDoTransform(t, samples.data() + size_t(y) * width * channels, out.Row(y),
                   static_cast<cmsUInt32Number>(width));
    for (int x = 0; x < width; ++x) out.Row(y)[x] |= 0xFF000000u;
  }
  cmsDeleteTransform(t);
  return out;
}

void ExpectConvertedBeforeReduction(const PixelBuffer& got, const std::vector<uint16_t>& samples,
                                    int channels, const std::vector<uint8_t>& profile) {
  const PixelBuffer want = LcmsTransform16(samples, got.Width(), got.Height(), channels, profile);
  // The same samples reduced to 8 bits first, as 8-bit decoding would give them.
  std::vector<uint16_t> reduced(samples);
  for (uint16_t& v : reduced) v = static_cast<uint16_t>((v * 255 + 32767) / 65535 * 257);
  const PixelBuffer banded = LcmsTransform16(reduced, got.Width(), got.Height(), channels, profile);
  const DeltaE error = DeltaE2000(got, want), late = DeltaE2000(banded, want);
  int most = 0;
  for (int y = 0; y < want.Height() && !got.Empty(); ++y)
    for (int x = 0; x < want.Width(); ++x)
      for (const int shift : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>(got.Row(y)[x] >> shift & 0xFF) -
                                       static_cast<int>(want.Row(y)[x] >> shift & 0xFF)));
  EXPECT_LE(most, 1);
  EXPECT_LE(error.mean, 0.2);
  EXPECT_LE(error.p99, 0.6);
  // The case shows the fault: converted after the reduction, the gradient is told apart.
  EXPECT_GT(late.mean, 4 * std::max(error.mean, 0.1)) << "mean " << error.mean;
  ::testing::Test::RecordProperty(
      "deltaE", "mean " + std::to_string(error.mean) + " p99 " + std::to_string(error.p99) +
                    "; reduced first: mean " + std::to_string(late.mean) + " p99 " +
                    std::to_string(late.p99));
}

void ExpectLikeLittleCms(const PixelBuffer& got, const PixelBuffer& raw,
                         const std::vector<uint8_t>& profile) {
  const PixelBuffer want = LcmsTransform(raw, profile);
  const DeltaE error = DeltaE2000(got, want);
  EXPECT_LE(error.mean, 1);
  EXPECT_LE(error.p99, 3);
  EXPECT_GT(DeltaE2000(raw, want).mean, 2);
}

}  // namespace codec_test
