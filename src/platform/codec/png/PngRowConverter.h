#pragma once
// Unfiltered PNG rows of any colour type and depth to 32-bit premultiplied words
// (PixelBuffer's 0xAARRGGBB), or to opaque words over a background colour.
//
// 16-bit samples become 8-bit ones rounded to nearest, (v * 255 + 32767) / 65535;
// a transparent colour key is compared on the samples as stored, all 16 bits of them.
// A palette index past the palette's end shows as opaque black.
//
// Colours the file describes (ColorDescription) are converted to the display's before
// alpha is applied, so a picture over a background (which is in the display's colours)
// has its own colours converted and the background's left alone. The conversion is
// found once, here; palette and grey pictures convert their few colours into the
// tables (16-bit grey a table of every 16-bit level, converted before its reduction), the
// others each row as it is converted: 8-bit RGB and RGBA as words (where the caller may
// leave it for other threads), 16-bit RGB and RGBA from their samples before their
// reduction to 8 bits. With nothing to convert the rows come out bit for bit as without
// colours.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/codec/ColorConversion.h"
#include "platform/codec/png/ConvertKernels.h"
#include "platform/codec/png/PngHeader.h"
#include "platform/codec/png/Unfilter.h"

namespace platform::codec::png {

struct PngPalette {
  uint8_t rgb[256][3] = {};
  uint8_t alpha[256];
  int size = 0;
  PngPalette() {
    for (uint8_t& a : alpha) a = 255;
  }
};

// The one colour tRNS marks fully transparent in grey and RGB pictures.
struct PngColourKey {
  uint16_t grey = 0;
  uint16_t red = 0, green = 0, blue = 0;
};

class PngRowConverter {
 public:
  PngRowConverter(const PngHeader& header, const PngPalette& palette,
                  const std::optional<PngColourKey>& key, std::optional<uint32_t> background,
                  const ColorDescription& colours = {}, const DisplayProfile& display = {},
                  VectorLevel level = BestVectorLevel());
  // `count` pixels from one unfiltered row.
  void Convert(const uint8_t* src, uint32_t* dst, uint32_t count) const;

  // Whether the colour conversion can be left for later, and done on the words where
  // they lie: 8-bit RGB without a colour key, and 8-bit RGBA.
  bool CanLeaveColours() const;
  // Convert, all but the colour conversion (and, for RGBA, the alpha that follows it).
  void ConvertLeavingColours(const uint8_t* src, uint32_t* dst, uint32_t count) const;
  // What was left, on the words ConvertLeavingColours made; from any thread.
  void ConvertColours(uint32_t* row, size_t count) const;

 private:
  enum class Kind { kTable, kGrey16, kRgb8, kRgb16, kGreyAlpha8, kGreyAlpha16, kRgba8, kRgba16 };

  uint32_t Word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) const;
  // A 16-bit grey level's opaque word, converted.
  uint32_t GreyWord(uint32_t level16) const;
  void ConvertRgba8(const uint8_t* src, uint32_t* dst, uint32_t count) const;
  void ConvertedRgba(const uint8_t* src, uint32_t* dst, uint32_t count) const;
  static void StraightWords(const uint8_t* src, uint32_t* dst, uint32_t count);
  void ApplyAlpha(uint32_t* words, size_t count) const;
  void KeyOut8(const uint8_t* src, uint32_t* dst, uint32_t count) const;
  void KeyOut16(const uint8_t* src, uint32_t* dst, uint32_t count) const;

  Kind kind_;
  int depth_;
  bool composite_;
  uint32_t background_;
  ConvertKernels vector_{};  // null members: the plain loops
  std::optional<PngColourKey> key_;
  uint32_t keyed_;       // what a keyed-out pixel becomes: clear, or the opaque background
  uint32_t table_[256];  // sample or index to word, for the depths up to 8 of grey and palette
  uint32_t grey_[256];   // an 8-bit grey level to its opaque word, converted
  std::vector<uint32_t> grey16_;  // every 16-bit grey level's, where its colours are converted
  std::shared_ptr<const ColorConversion> colour_;  // for RGB and RGBA rows; null: none
  uint8_t under_[3][256];  // the background's share of red, green, blue at each alpha
};

}  // namespace platform::codec::png
