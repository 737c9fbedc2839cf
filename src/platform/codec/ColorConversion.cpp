#include "platform/codec/ColorConversion.h"

#include <lcms2.h>

#include "platform/codec/MatrixShaperRows.h"
#include "platform/codec/PixelBuffer.h"
#include "platform/codec/StraightRows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace platform::codec {

namespace {

// Larger than any real profile (a CMYK one with its tables is a few MB).
constexpr size_t kMostProfileBytes = size_t{16} << 20;
// Where Debian keeps a CMYK profile for pictures that name none (libgs-common).
constexpr const char* kDefaultCmykProfiles[] = {
    "/usr/share/color/icc/ghostscript/default_cmyk.icc",
};
// Conversions kept; past this many the oldest pairs go.
constexpr size_t kKept = 32;

static_assert(std::endian::native == std::endian::little,
              "the word layouts name the bytes of little-endian words");

struct ProfileClose {
  void operator()(cmsHPROFILE p) const {
    if (p != nullptr) cmsCloseProfile(p);
  }
};
using Profile = std::unique_ptr<void, ProfileClose>;

struct CurveFree {
  void operator()(cmsToneCurve* c) const {
    if (c != nullptr) cmsFreeToneCurve(c);
  }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

void Quiet(cmsContext, cmsUInt32Number, const char*) {}

cmsCIExyY Xy(double x, double y) {
  return {x, y, 1.0};
}

// The sRGB curve, as IEC 61966-2-1 draws it.
Curve SrgbCurve() {
  const double p[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return Curve(cmsBuildParametricToneCurve(nullptr, 4, p));
}

Curve GammaCurve(double gamma) {
  return Curve(cmsBuildGamma(nullptr, gamma));
}

// BT.709's camera curve undone, as the display of such pictures draws them.
Curve Bt709Curve() {
  const double p[] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
  return Curve(cmsBuildParametricToneCurve(nullptr, 4, p));
}

// PQ's absolute light (up to 10000 cd/m²) brought to the display's range: reference white
// (203 cd/m²) at the display's white, highlights rolled off towards 1000 cd/m².
Curve PqCurve() {
  constexpr int kSteps = 1024;
  std::vector<float> table(kSteps);
  for (int i = 0; i < kSteps; ++i) {
    const double e = static_cast<double>(i) / (kSteps - 1);
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096,
                 c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double ep = std::pow(e, 1 / m2);
    const double nits = 10000 * std::pow(std::max(ep - c1, 0.0) / (c2 - c3 * ep), 1 / m1);
    const double l = nits / 203, peak = 1000.0 / 203;
    // Extended Reinhard: 1 stays near 1, the peak comes to 1.
    table[i] = static_cast<float>(std::min(1.0, l * (1 + l / (peak * peak)) / (1 + l)));
  }
  return Curve(cmsBuildTabulatedToneCurveFloat(nullptr, kSteps, table.data()));
}

// HLG's scene light with its system gamma for a 1000 cd/m² display, peak at white.
Curve HlgCurve() {
  constexpr int kSteps = 1024;
  std::vector<float> table(kSteps);
  const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
  for (int i = 0; i < kSteps; ++i) {
    const double e = static_cast<double>(i) / (kSteps - 1);
    const double scene = e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
    table[i] = static_cast<float>(std::pow(scene, 1.2));
  }
  return Curve(cmsBuildTabulatedToneCurveFloat(nullptr, kSteps, table.data()));
}

Profile RgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, const Curve& curve) {
  if (!curve) return nullptr;
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  return Profile(cmsCreateRGBProfile(&white, &primaries, curves));
}

const cmsCIExyY kD65 = Xy(0.3127, 0.3290);
const cmsCIExyYTRIPLE kBt709 = {Xy(0.64, 0.33), Xy(0.30, 0.60), Xy(0.15, 0.06)};

// Coded primaries and transfer as a profile; null for code points not drawn here.
Profile CodedProfile(uint8_t primaries, uint8_t transfer) {
  cmsCIExyY white = kD65;
  cmsCIExyYTRIPLE p;
  switch (primaries) {
    case 1:
    case 2:  // unspecified: taken as BT.709, as players do
      p = kBt709;
      break;
    case 9:
      p = {Xy(0.708, 0.292), Xy(0.170, 0.797), Xy(0.131, 0.046)};
      break;
    case 11:  // DCI-P3, with its own white
      p = {Xy(0.680, 0.320), Xy(0.265, 0.690), Xy(0.150, 0.060)};
      white = Xy(0.314, 0.351);
      break;
    case 12:  // Display P3
      p = {Xy(0.680, 0.320), Xy(0.265, 0.690), Xy(0.150, 0.060)};
      break;
    case 5:
    case 6:
      p = primaries == 5 ? cmsCIExyYTRIPLE{Xy(0.64, 0.33), Xy(0.29, 0.60), Xy(0.15, 0.06)}
                         : cmsCIExyYTRIPLE{Xy(0.630, 0.340), Xy(0.310, 0.595), Xy(0.155, 0.070)};
      break;
    default:
      return nullptr;
  }
  switch (transfer) {
    case 1:
    case 6:
    case 14:
    case 15:
      return RgbProfile(white, p, Bt709Curve());
    case 2:  // unspecified: taken as sRGB's
    case 13:
      return RgbProfile(white, p, SrgbCurve());
    case 4:
      return RgbProfile(white, p, GammaCurve(2.2));
    case 5:
      return RgbProfile(white, p, GammaCurve(2.8));
    case 8:
      return RgbProfile(white, p, GammaCurve(1.0));
    case 16:
      return RgbProfile(white, p, PqCurve());
    case 18:
      return RgbProfile(white, p, HlgCurve());
    default:
      return nullptr;
  }
}

Profile IccProfile(const std::vector<uint8_t>& icc) {
  if (icc.size() < 132 || icc.size() > kMostProfileBytes) return nullptr;
  return Profile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
}

Profile DefaultCmykProfile() {
  for (const char* path : kDefaultCmykProfiles)
    if (Profile p{cmsOpenProfileFromFile(path, "r")}) return p;
  return nullptr;
}

// sRGB said outright, or by the gamma and chromaticities that sRGB files carry for
// readers that do not know the sRGB chunk: a file with just these is an sRGB file whose
// sRGB chunk was left out, not one drawn with a plain 2.2 power.
bool SaysSrgb(const ColorDescription& d) {
  if (d.primaries != 0 || d.transfer != 0 || !d.icc.empty()) return false;
  if (d.srgb) return true;
  constexpr uint32_t kSrgbGamma = 45455;
  constexpr std::array<uint32_t, 8> kSrgbChromaticities = {31270, 32900, 64000, 33000,
                                                           30000, 60000, 15000, 6000};
  const auto near = [](uint32_t a, uint32_t b, uint32_t within) {
    return (a > b ? a - b : b - a) <= within;
  };
  if (!near(d.gamma, kSrgbGamma, 5)) return false;
  if (!d.chromaticities) return true;
  for (size_t i = 0; i < kSrgbChromaticities.size(); ++i)
    if (!near((*d.chromaticities)[i], kSrgbChromaticities[i], 100)) return false;
  return true;
}

// The picture's profile, by the order the description gives; null when it names none
// that can be used.
Profile SourceProfile(const ColorDescription& d, bool cmyk) {
  if (cmyk) return d.icc.empty() ? DefaultCmykProfile() : IccProfile(d.icc);
  if (d.primaries != 0 || d.transfer != 0) return CodedProfile(d.primaries, d.transfer);
  if (!d.icc.empty()) return IccProfile(d.icc);
  if (SaysSrgb(d)) return Profile(cmsCreate_sRGBProfile());
  if (d.gamma == 0 && !d.chromaticities) return Profile(cmsCreate_sRGBProfile());
  cmsCIExyY white = kD65;
  cmsCIExyYTRIPLE p = kBt709;
  if (d.chromaticities) {
    const auto& c = *d.chromaticities;
    auto at = [&](int i) { return Xy(c[i] / 100000.0, c[i + 1] / 100000.0); };
    white = at(0);
    p = {at(2), at(4), at(6)};
    for (int i = 1; i < 8; i += 2)
      if (c[i] == 0) return nullptr;  // a y of 0 draws no colour
  }
  return RgbProfile(white, p, d.gamma != 0 ? GammaCurve(100000.0 / d.gamma) : SrgbCurve());
}

// A profile's colour space as the number its header holds: a profile may name one that
// Little CMS's enumeration has no member for, which the enumeration cannot hold.
uint32_t SpaceOf(cmsHPROFILE profile) {
  return static_cast<uint32_t>(cmsGetColorSpace(profile));  // never held as the enumeration
}

Profile DisplayProfileOf(const DisplayProfile& display) {
  if (display && !display->empty()) {
    Profile p = IccProfile(*display);
    if (p && SpaceOf(p.get()) == cmsSigRgbData) return p;
  }
  return Profile(cmsCreate_sRGBProfile());
}

cmsUInt32Number InputFormat(RowLayout layout, uint32_t space) {
  switch (layout) {
    case RowLayout::kOpaqueWords:
      // A grey profile reads the first byte of each word: grey pictures have B = G = R.
      return space == cmsSigGrayData
                 ? COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3)
                 : TYPE_BGRA_8;
    case RowLayout::kPremultipliedWords:  // unpremultiplied first (Transform::premultiplied)
    case RowLayout::kStraightWords:
      return TYPE_BGRA_8;
    case RowLayout::kCmyk:
      return TYPE_CMYK_8;
    case RowLayout::kInvertedCmyk:
      return TYPE_CMYK_8_REV;
    case RowLayout::kRgb16:
      return TYPE_RGB_16_SE;
    case RowLayout::kRgba16:
      return TYPE_RGBA_16_SE;
    case RowLayout::kRgb16Native:
      return space == cmsSigGrayData
                 ? COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(2) | EXTRA_SH(2)
                 : TYPE_RGB_16;
    case RowLayout::kRgba16Native:
      return TYPE_RGBA_16;
  }
  return 0;
}

cmsColorSpaceSignature SpaceFor(RowLayout layout) {
  return layout == RowLayout::kCmyk || layout == RowLayout::kInvertedCmyk ? cmsSigCmykData
                                                                          : cmsSigRgbData;
}

// Opaque words through the colour cube, `steps` levels a channel, the last at 255.
std::vector<uint32_t> GridWords(int steps) {
  std::vector<uint32_t> words;
  const auto level = [steps](int i) { return static_cast<uint32_t>(i * 255 / (steps - 1)); };
  for (int r = 0; r < steps; ++r)
    for (int g = 0; g < steps; ++g)
      for (int b = 0; b < steps; ++b)
        words.push_back(0xFF000000u | level(r) << 16 | level(g) << 8 | level(b));
  return words;
}

// Whether two runs of words have every colour within one level of each other.
bool WithinOneLevel(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    for (const int shift : {0, 8, 16})
      if (std::abs(static_cast<int>(a[i] >> shift & 0xFF) -
                   static_cast<int>(b[i] >> shift & 0xFF)) > 1)
        return false;
  return true;
}

// Whether the transform leaves every colour as it was (to within one level): an sRGB
// picture on an sRGB display, under another profile's name.
bool LeavesColoursAlone(cmsHTRANSFORM t) {
  const std::vector<uint32_t> words = GridWords(9);
  std::vector<uint32_t> out(words.size());
  cmsDoTransform(t, words.data(), out.data(), static_cast<cmsUInt32Number>(words.size()));
  return WithinOneLevel(words, out);
}

// Whether the curves and matrix give what Little CMS gives, to within one level, over
// a grid of colours through the whole cube.
bool AgreesWith(const MatrixShaperRows& rows, cmsHTRANSFORM t) {
  const std::vector<uint32_t> words = GridWords(17);
  std::vector<uint32_t> ours(words.size()), theirs(words.size());
  rows.Convert(words.data(), ours.data(), words.size());
  cmsDoTransform(t, words.data(), theirs.data(), static_cast<cmsUInt32Number>(words.size()));
  return WithinOneLevel(ours, theirs);
}

bool IsDeep(RowLayout layout) {
  return layout == RowLayout::kRgb16 || layout == RowLayout::kRgba16 ||
         layout == RowLayout::kRgb16Native || layout == RowLayout::kRgba16Native;
}

bool HasAlpha(RowLayout layout) {
  return layout == RowLayout::kRgba16 || layout == RowLayout::kRgba16Native;
}

MatrixShaperRows::Order OrderOf(RowLayout layout) {
  return layout == RowLayout::kRgb16 || layout == RowLayout::kRgba16
             ? MatrixShaperRows::Order::kBig
             : MatrixShaperRows::Order::kNative;
}

// The same for 16-bit samples, against Little CMS's exact pipeline: its own optimised
// 16-bit transforms between such profiles stray by several levels in the darks, where
// deep pictures are converted before their reduction to keep them smooth.
bool AgreesDeep(const MatrixShaperRows& rows, cmsHPROFILE from, cmsHPROFILE to,
                cmsUInt32Number intent, RowLayout layout) {
  const cmsUInt32Number input = InputFormat(layout, cmsSigRgbData);
  const bool alpha = HasAlpha(layout);
  cmsHTRANSFORM exact =
      cmsCreateTransform(from, input, to, TYPE_BGRA_8, intent,
                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE |
                             (alpha ? cmsFLAGS_COPY_ALPHA : 0));
  if (exact == nullptr) return false;
  std::vector<uint16_t> levels;
  // Through the cube, and more closely in the darks; the exact pipeline is slow enough
  // that the grid is kept small.
  for (int i = 0; i <= 8; ++i) levels.push_back(static_cast<uint16_t>(i * 65535 / 8));
  for (int v = 3; v < 4096; v += 585) levels.push_back(static_cast<uint16_t>(v));
  std::vector<uint8_t> samples;
  const auto put = [&](uint16_t v) {
    const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
    if (OrderOf(layout) == MatrixShaperRows::Order::kBig) {
      samples.insert(samples.end(), {hi, lo});
    } else {
      samples.insert(samples.end(), {lo, hi});
    }
  };
  size_t count = 0;
  for (const uint16_t r : levels)
    for (const uint16_t g : levels)
      for (const uint16_t b : levels) {
        put(r), put(g), put(b);
        if (alpha) put(static_cast<uint16_t>((r ^ b) | 0x0101));
        ++count;
      }
  std::vector<uint32_t> ours(count), theirs(count);
  rows.ConvertDeep(samples.data(), ours.data(), count, alpha, OrderOf(layout));
  cmsDoTransform(exact, samples.data(), theirs.data(), static_cast<cmsUInt32Number>(count));
  cmsDeleteTransform(exact);
  for (size_t i = 0; i < count; ++i)
    for (const int shift : {0, 8, 16, 24}) {
      const uint32_t want = shift == 24 && !alpha ? 0xFF : theirs[i] >> shift & 0xFF;
      if (std::abs(static_cast<int>(ours[i] >> shift & 0xFF) - static_cast<int>(want)) > 1)
        return false;
    }
  return true;
}

uint64_t Hash(const std::vector<uint8_t>& bytes, uint64_t h = 1469598103934665603ull) {
  for (const uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

using Key = std::tuple<uint64_t, uint64_t, uint8_t>;

uint64_t HashOf(const ColorDescription& d) {
  std::vector<uint8_t> fields = {d.primaries, d.transfer, static_cast<uint8_t>(d.srgb),
                                 static_cast<uint8_t>(d.chromaticities.has_value())};
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) fields.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(d.gamma);
  if (d.chromaticities)
    for (const uint32_t v : *d.chromaticities) put(v);
  return Hash(d.icc, Hash(fields));
}

}  // namespace

struct ColorConversion::Transform {
  cmsHTRANSFORM handle = nullptr;
  // The same done without Little CMS's per-pixel calls, where the pair allows it and
  // the result agrees (words only).
  std::unique_ptr<const MatrixShaperRows> fast;
  RowLayout layout = RowLayout::kOpaqueWords;
  bool opaque = false;  // the words come out opaque
  // Premultiplied words, converted straight: Little CMS 2.14's premultiplied 8-bit
  // formats leave some channels unpremultiplied (0x80400000 came back 0x80008000).
  bool premultiplied = false;
  ~Transform() {
    if (handle != nullptr) cmsDeleteTransform(handle);
  }
};

ColorConversion::ColorConversion(std::unique_ptr<Transform> transform)
    : transform_(std::move(transform)) {}
ColorConversion::~ColorConversion() = default;

void ColorConversion::Convert(const void* in, uint32_t* out, size_t count) const {
  if (transform_->fast && IsDeep(transform_->layout)) {
    transform_->fast->ConvertDeep(static_cast<const uint8_t*>(in), out, count,
                                  HasAlpha(transform_->layout), OrderOf(transform_->layout));
    return;
  }
  if (transform_->premultiplied) {
    const auto* words = static_cast<const uint32_t*>(in);
    for (size_t i = 0; i < count; ++i) out[i] = Unpremultiply(words[i]);
    if (transform_->fast) {
      transform_->fast->Convert(out, out, count);
    } else {
      cmsDoTransform(transform_->handle, out, out, static_cast<cmsUInt32Number>(count));
    }
    for (size_t i = 0; i < count; ++i) out[i] = Premultiply(out[i]);
    return;
  }
  if (transform_->fast) {
    transform_->fast->Convert(static_cast<const uint32_t*>(in), out, count);
  } else {
    cmsDoTransform(transform_->handle, in, out, static_cast<cmsUInt32Number>(count));
  }
  // Where the rows have no alpha of their own to copy, Little CMS leaves the fourth byte.
  if (transform_->opaque)
    for (size_t i = 0; i < count; ++i) out[i] |= 0xFF000000u;
}

void ColorConversion::ConvertPlanes(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                                    uint32_t* out, size_t count) const {
  if (transform_->fast && transform_->layout == RowLayout::kRgb16Native)
    return transform_->fast->ConvertDeepPlanes(r, g, b, out, count);
  // Little CMS takes them interleaved, a run at a time.
  constexpr size_t kRun = 256;
  uint16_t samples[kRun * 3];
  for (size_t done = 0; done < count;) {
    const size_t n = std::min(kRun, count - done);
    for (size_t i = 0; i < n; ++i) {
      samples[3 * i] = r[done + i];
      samples[3 * i + 1] = g[done + i];
      samples[3 * i + 2] = b[done + i];
    }
    Convert(samples, out + done, n);
    done += n;
  }
}

std::shared_ptr<const ColorConversion> ColorConversion::Find(const ColorDescription& source,
                                                             const DisplayProfile& display,
                                                             RowLayout layout) {
  const bool cmyk = SpaceFor(layout) == cmsSigCmykData;
  const bool displaySrgb = !display || display->empty();
  // Nothing said, or sRGB, on an sRGB display: nothing to do, and nothing is looked up.
  if (!cmyk && displaySrgb && (source.Empty() || SaysSrgb(source))) return nullptr;

  static std::mutex mutex;
  static std::map<Key, std::shared_ptr<const ColorConversion>> kept;
  const Key key{HashOf(source), displaySrgb ? 0 : Hash(*display), static_cast<uint8_t>(layout)};
  const std::lock_guard lock(mutex);
  if (const auto found = kept.find(key); found != kept.end()) return found->second;

  static std::once_flag quiet;
  std::call_once(quiet, [] { cmsSetLogErrorHandler(Quiet); });
  std::shared_ptr<const ColorConversion> made;
  const Profile from = SourceProfile(source, cmyk);
  const Profile to = DisplayProfileOf(display);
  const uint32_t space = from ? SpaceOf(from.get()) : uint32_t{cmsSigRgbData};
  const bool fits = from && (space == SpaceFor(layout) ||
                             (space == cmsSigGrayData && (layout == RowLayout::kOpaqueWords ||
                                                          layout == RowLayout::kRgb16Native)));
  if (fits && to) {
    cmsUInt32Number intent = cmsGetHeaderRenderingIntent(from.get());
    if (intent > INTENT_ABSOLUTE_COLORIMETRIC ||
        !cmsIsIntentSupported(from.get(), intent, LCMS_USED_AS_INPUT))
      intent = INTENT_PERCEPTUAL;
    const cmsUInt32Number output = TYPE_BGRA_8;
    const cmsUInt32Number input = InputFormat(layout, space);
    auto transform = std::make_unique<Transform>();
    transform->premultiplied = layout == RowLayout::kPremultipliedWords;
    // Alpha is copied where both sides have it; Little CMS refuses to copy it otherwise.
    const cmsUInt32Number copy = T_EXTRA(input) == T_EXTRA(output) ? cmsFLAGS_COPY_ALPHA : 0;
    transform->handle =
        cmsCreateTransform(from.get(), input, to.get(), output, intent,
                           cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE | copy);
    transform->opaque = layout != RowLayout::kPremultipliedWords &&
                        layout != RowLayout::kStraightWords && layout != RowLayout::kRgba16 &&
                        layout != RowLayout::kRgba16Native;
    // Other layouts than words are probed through words between the same profiles.
    bool same = false;
    if (transform->handle != nullptr && !cmyk) {
      const bool words = layout == RowLayout::kOpaqueWords ||
                         layout == RowLayout::kPremultipliedWords ||
                         layout == RowLayout::kStraightWords;
      cmsHTRANSFORM probe = words
                                ? transform->handle
                                : cmsCreateTransform(from.get(), TYPE_BGRA_8, to.get(), TYPE_BGRA_8,
                                                     intent, cmsFLAGS_BLACKPOINTCOMPENSATION);
      same = probe != nullptr && LeavesColoursAlone(probe);
      if (!words && probe != nullptr) cmsDeleteTransform(probe);
    }
    if (transform->handle != nullptr && !same && space == cmsSigRgbData &&
        InputFormat(layout, space) == TYPE_BGRA_8) {
      transform->fast = MatrixShaperRows::Make(from.get(), to.get(), intent);
      if (transform->fast && !AgreesWith(*transform->fast, transform->handle))
        transform->fast.reset();
    } else if (transform->handle != nullptr && !same && space == cmsSigRgbData && IsDeep(layout)) {
      transform->fast = MatrixShaperRows::Make(from.get(), to.get(), intent, true);
      if (transform->fast && !AgreesDeep(*transform->fast, from.get(), to.get(), intent, layout))
        transform->fast.reset();
    }
    transform->layout = layout;
    if (transform->handle != nullptr && !same)
      made.reset(new ColorConversion(std::move(transform)));
  }
  if (kept.size() >= kKept) kept.clear();
  kept.emplace(key, made);
  return made;
}

}  // namespace platform::codec
