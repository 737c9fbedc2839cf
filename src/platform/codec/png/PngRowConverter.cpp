#include "platform/codec/png/PngRowConverter.h"

namespace platform::codec::png {

namespace {

// x * a / 255, rounded, for bytes.
inline uint32_t MulDiv255(uint32_t x, uint32_t a) {
  const uint32_t t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}

// A 16-bit sample to 8 bits, rounded to nearest.
inline uint32_t Reduce16(uint32_t v) {
  return (v * 255 + 32767) / 65535;
}

inline uint32_t Sample16(const uint8_t* p) {
  return uint32_t{p[0]} << 8 | p[1];
}

}  // namespace

PngRowConverter::PngRowConverter(const PngHeader& h, const PngPalette& palette,
                                 const std::optional<PngColourKey>& key,
                                 std::optional<uint32_t> background,
                                 const ColorDescription& colours, const DisplayProfile& display,
                                 VectorLevel level)
    : depth_(h.depth),
      composite_(background.has_value()),
      background_(background.value_or(0)),
      key_(key) {
#if defined(__x86_64__) && defined(IMAGEVCL_PNG_VECTOR)
  if (level == VectorLevel::kAvx2 && Supports(level)) {
    VectorConvertAvx2(&vector_);
  } else if (level == VectorLevel::kSsse3 && Supports(level)) {
    VectorConvertSsse3(&vector_);
  }
#else
  (void)level;
#endif
  const uint32_t bg = background.value_or(0);
  for (uint32_t a = 0; a < 256; ++a) {
    under_[0][a] = static_cast<uint8_t>(MulDiv255((bg >> 16) & 0xFF, 255 - a));
    under_[1][a] = static_cast<uint8_t>(MulDiv255((bg >> 8) & 0xFF, 255 - a));
    under_[2][a] = static_cast<uint8_t>(MulDiv255(bg & 0xFF, 255 - a));
  }
  keyed_ = Word(0, 0, 0, 0);
  for (uint32_t& t : table_) t = 0xFF000000u;
  const bool sixteen = h.depth == 16;
  RowLayout layout = RowLayout::kOpaqueWords;
  if (h.colourType == kRgb && sixteen) layout = RowLayout::kRgb16;
  if (h.colourType == kRgba) layout = sixteen ? RowLayout::kRgba16 : RowLayout::kStraightWords;
  const std::shared_ptr<const ColorConversion> colour =
      ColorConversion::Find(colours, display, layout);
  for (uint32_t g = 0; g < 256; ++g) grey_[g] = 0xFF000000u | g * 0x010101u;
  const auto channel = [](uint32_t word, int shift) { return word >> shift & 0xFF; };
  switch (h.colourType) {
    case kGrey:
    case kGreyAlpha:
      if (colour) colour->Convert(grey_, grey_, 256);
      if (colour && sixteen) {
        // Every 16-bit level converted before its reduction, as grey R = G = B samples.
        if (const auto deep = ColorConversion::Find(colours, display, RowLayout::kRgb16Native)) {
          grey16_.resize(65536);
          constexpr uint32_t kRun = 1024;
          uint16_t levels[kRun * 3];
          for (uint32_t first = 0; first < 65536; first += kRun) {
            for (uint32_t i = 0; i < kRun; ++i)
              levels[3 * i] = levels[3 * i + 1] = levels[3 * i + 2] =
                  static_cast<uint16_t>(first + i);
            deep->Convert(levels, grey16_.data() + first, kRun);
          }
        }
      }
      if (h.colourType == kGreyAlpha) {
        kind_ = sixteen ? Kind::kGreyAlpha16 : Kind::kGreyAlpha8;
      } else if (sixteen) {
        kind_ = Kind::kGrey16;
      } else {
        kind_ = Kind::kTable;
        const uint32_t top = (1u << h.depth) - 1;
        for (uint32_t v = 0; v <= top; ++v)
          table_[v] = key && key->grey == v ? keyed_ : grey_[v * 255 / top];
      }
      break;
    case kPalette: {
      kind_ = Kind::kTable;
      uint32_t opaque[256];
      for (int i = 0; i < palette.size; ++i)
        opaque[i] = 0xFF000000u | uint32_t{palette.rgb[i][0]} << 16 |
                    uint32_t{palette.rgb[i][1]} << 8 | palette.rgb[i][2];
      if (colour && palette.size > 0) colour->Convert(opaque, opaque, palette.size);
      for (int i = 0; i < palette.size; ++i)
        table_[i] = Word(channel(opaque[i], 16), channel(opaque[i], 8), channel(opaque[i], 0),
                         palette.alpha[i]);
      break;
    }
    case kRgb:
      kind_ = sixteen ? Kind::kRgb16 : Kind::kRgb8;
      colour_ = colour;
      break;
    default:
      kind_ = sixteen ? Kind::kRgba16 : Kind::kRgba8;
      colour_ = colour;
      break;
  }
}

inline uint32_t PngRowConverter::GreyWord(uint32_t level16) const {
  return grey16_.empty() ? grey_[Reduce16(level16)] : grey16_[level16];
}

inline uint32_t PngRowConverter::Word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) const {
  if (a == 255) return 0xFF000000u | r << 16 | g << 8 | b;
  if (!composite_) {
    if (a == 0) return 0;
    return a << 24 | MulDiv255(r, a) << 16 | MulDiv255(g, a) << 8 | MulDiv255(b, a);
  }
  return 0xFF000000u | (MulDiv255(r, a) + under_[0][a]) << 16 |
         (MulDiv255(g, a) + under_[1][a]) << 8 | (MulDiv255(b, a) + under_[2][a]);
}

void PngRowConverter::ConvertRgba8(const uint8_t* s, uint32_t* dst, uint32_t count) const {
  if (composite_ && vector_.rgba8Over) return vector_.rgba8Over(s, dst, count, background_);
  if (!composite_ && vector_.rgba8Premultiplied) return vector_.rgba8Premultiplied(s, dst, count);
  for (uint32_t i = 0; i < count; ++i, s += 4) dst[i] = Word(s[0], s[1], s[2], s[3]);
}

// The samples converted into words that are not premultiplied yet, then alpha as for
// any other pixel: premultiplied, or put over the background.
void PngRowConverter::ConvertedRgba(const uint8_t* s, uint32_t* dst, uint32_t count) const {
  if (kind_ == Kind::kRgba8) {
    StraightWords(s, dst, count);
  } else {
    colour_->Convert(s, dst, count);
  }
  ApplyAlpha(dst, count);
}

void PngRowConverter::StraightWords(const uint8_t* s, uint32_t* dst, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i, s += 4)
    dst[i] = uint32_t{s[3]} << 24 | uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2];
}

void PngRowConverter::ApplyAlpha(uint32_t* words, size_t count) const {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t w = words[i];
    words[i] = Word(w >> 16 & 0xFF, w >> 8 & 0xFF, w & 0xFF, w >> 24);
  }
}

bool PngRowConverter::CanLeaveColours() const {
  return colour_ && ((kind_ == Kind::kRgb8 && !key_) || kind_ == Kind::kRgba8);
}

void PngRowConverter::ConvertLeavingColours(const uint8_t* s, uint32_t* dst, uint32_t count) const {
  if (kind_ == Kind::kRgba8) return StraightWords(s, dst, count);
  if (vector_.rgb8) return vector_.rgb8(s, dst, count);
  for (uint32_t i = 0; i < count; ++i, s += 3)
    dst[i] = 0xFF000000u | uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2];
}

void PngRowConverter::ConvertColours(uint32_t* row, size_t count) const {
  colour_->Convert(row, row, count);
  if (kind_ == Kind::kRgba8) ApplyAlpha(row, count);
}

// The pixels of the colour key, once the row's colours are converted.
void PngRowConverter::KeyOut8(const uint8_t* s, uint32_t* dst, uint32_t count) const {
  for (uint32_t i = 0; i < count; ++i, s += 3)
    if (key_->red == s[0] && key_->green == s[1] && key_->blue == s[2]) dst[i] = keyed_;
}

void PngRowConverter::KeyOut16(const uint8_t* s, uint32_t* dst, uint32_t count) const {
  for (uint32_t i = 0; i < count; ++i, s += 6)
    if (key_->red == Sample16(s) && key_->green == Sample16(s + 2) && key_->blue == Sample16(s + 4))
      dst[i] = keyed_;
}

void PngRowConverter::Convert(const uint8_t* s, uint32_t* dst, uint32_t count) const {
  switch (kind_) {
    case Kind::kTable:
      if (depth_ == 8) {
        for (uint32_t i = 0; i < count; ++i) dst[i] = table_[s[i]];
      } else {
        const uint32_t mask = (1u << depth_) - 1;
        const uint32_t perByte = 8 / depth_;
        for (uint32_t i = 0; i < count; ++i) {
          const uint32_t shift = 8 - depth_ * (i % perByte + 1);
          dst[i] = table_[(s[i / perByte] >> shift) & mask];
        }
      }
      break;
    case Kind::kGrey16:
      for (uint32_t i = 0; i < count; ++i, s += 2) {
        const uint32_t v = Sample16(s);
        dst[i] = key_ && key_->grey == v ? keyed_ : GreyWord(v);
      }
      break;
    case Kind::kRgb8:
      if (colour_) {
        if (vector_.rgb8) {
          vector_.rgb8(s, dst, count);
        } else {
          for (uint32_t i = 0; i < count; ++i)
            dst[i] =
                0xFF000000u | uint32_t{s[3 * i]} << 16 | uint32_t{s[3 * i + 1]} << 8 | s[3 * i + 2];
        }
        colour_->Convert(dst, dst, count);
        if (key_) KeyOut8(s, dst, count);
      } else if (key_) {
        for (uint32_t i = 0; i < count; ++i, s += 3)
          dst[i] = key_->red == s[0] && key_->green == s[1] && key_->blue == s[2]
                       ? keyed_
                       : 0xFF000000u | uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2];
      } else if (vector_.rgb8) {
        vector_.rgb8(s, dst, count);
      } else {
        for (uint32_t i = 0; i < count; ++i, s += 3)
          dst[i] = 0xFF000000u | uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2];
      }
      break;
    case Kind::kRgb16:
      if (colour_) {
        colour_->Convert(s, dst, count);
        if (key_) KeyOut16(s, dst, count);
        break;
      }
      for (uint32_t i = 0; i < count; ++i, s += 6) {
        const uint32_t r = Sample16(s), g = Sample16(s + 2), b = Sample16(s + 4);
        dst[i] = key_ && key_->red == r && key_->green == g && key_->blue == b
                     ? keyed_
                     : 0xFF000000u | Reduce16(r) << 16 | Reduce16(g) << 8 | Reduce16(b);
      }
      break;
    case Kind::kGreyAlpha8:
      for (uint32_t i = 0; i < count; ++i, s += 2) {
        const uint32_t c = grey_[s[0]];
        dst[i] = Word(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, s[1]);
      }
      break;
    case Kind::kGreyAlpha16:
      for (uint32_t i = 0; i < count; ++i, s += 4) {
        const uint32_t c = GreyWord(Sample16(s));
        dst[i] = Word(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, Reduce16(Sample16(s + 2)));
      }
      break;
    case Kind::kRgba8:
      if (colour_) {
        ConvertedRgba(s, dst, count);
      } else {
        ConvertRgba8(s, dst, count);
      }
      break;
    case Kind::kRgba16:
      if (colour_) {
        ConvertedRgba(s, dst, count);
        break;
      }
      for (uint32_t i = 0; i < count; ++i, s += 8)
        dst[i] = Word(Reduce16(Sample16(s)), Reduce16(Sample16(s + 2)), Reduce16(Sample16(s + 4)),
                      Reduce16(Sample16(s + 6)));
      break;
  }
}

}  // namespace platform::codec::png
