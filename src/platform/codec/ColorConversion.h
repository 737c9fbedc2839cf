#pragma once
// A picture's colours as its file describes them, converted to the display's: Little
// CMS transforms, built once for each pair of picture and display colours and kept, and
// applied to the picture's rows as its decoder makes them. A picture that says nothing
// of its colours, or says sRGB, on a display without a profile (or with an sRGB one)
// needs no conversion and gets none, so it shows bit for bit as decoded. Bad colour data
// (a profile cut short or absurd, one for other pixels than the picture's) gives no
// conversion either: the picture shows as one that says nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::codec {

// What a picture's file says of its colours. The first that is there counts: coded
// primaries and transfer, an ICC profile, sRGB, then gamma and chromaticities.
struct ColorDescription {
  // Code points as ITU-T H.273 numbers them (PNG's cICP, HEIF's and AVIF's nclx); 0:
  // none given.
  uint8_t primaries = 0, transfer = 0;
  std::vector<uint8_t> icc;  // an embedded ICC profile, whole
  bool srgb = false;         // said to be sRGB (PNG's sRGB chunk)
  // PNG's gAMA and cHRM, in 100000ths: the encoding gamma, and the white point's and the
  // red, green and blue primaries' x and y; 0 and none: not given.
  uint32_t gamma = 0;
  std::optional<std::array<uint32_t, 8>> chromaticities;

  bool Empty() const {
    return primaries == 0 && transfer == 0 && icc.empty() && !srgb && gamma == 0 && !chromaticities;
  }
};

// The display's ICC profile, as the window system gives it; null or empty: sRGB.
using DisplayProfile = std::shared_ptr<const std::vector<uint8_t>>;

// How the rows handed to a conversion are laid out.
enum class RowLayout : uint8_t {
  kOpaqueWords,         // 0xFFRRGGBB words, converted where they lie
  kPremultipliedWords,  // premultiplied 0xAARRGGBB words, converted where they lie
  kCmyk,                // C, M, Y, K bytes, 0 no ink, into opaque words
  kInvertedCmyk,        // the same with 255 no ink, as Adobe's files store them
  kStraightWords,       // 0xAARRGGBB words that are not premultiplied, converted where they lie
  // PNG's samples: big-endian 16-bit R, G, B into opaque words; big-endian 16-bit R, G, B,
  // A into 0xAARRGGBB words that are not premultiplied, the alpha copied (rounded to 8
  // bits).
  kRgb16,
  kRgba16,
  // Deeper samples as libraries give them: native-endian 16-bit R, G, B into opaque
  // words (a grey profile reads R), and R, G, B, A into words that are not premultiplied,
  // the alpha copied (rounded to 8 bits).
  kRgb16Native,
  kRgba16Native,
};

class ColorConversion {
 public:
  // The conversion of rows laid out as `layout` from the picture's colours to the
  // display's; null when none is needed (the same colours) or none can be made (bad or
  // unfitting colour data). CMYK layouts without a profile of the picture's own use the
  // default CMYK profile where one is installed. Kept: the same pair finds the same one.
  static std::shared_ptr<const ColorConversion> Find(const ColorDescription& source,
                                                     const DisplayProfile& display,
                                                     RowLayout layout);

  ~ColorConversion();
  ColorConversion(const ColorConversion&) = delete;
  ColorConversion& operator=(const ColorConversion&) = delete;

  // `count` pixels from `in` into words at `out` (the same place for the word layouts).
  // From any number of threads at once.
  void Convert(const void* in, uint32_t* out, size_t count) const;

  // `count` pixels of native 16-bit samples from runs of R, G and B into opaque words at
  // `out`, as Convert does them laid out as kRgb16Native, for which the conversion was
  // found. From any number of threads at once.
  void ConvertPlanes(const uint16_t* r, const uint16_t* g, const uint16_t* b, uint32_t* out,
                     size_t count) const;

  struct Transform;

 private:
  explicit ColorConversion(std::unique_ptr<Transform> transform);
  std::unique_ptr<Transform> transform_;
};

}  // namespace platform::codec
