// The TGA unit on every kind of TGA: the ones ImageMagick writes, and those it will not
// (15-bit colour, grey with alpha, colour maps from a first index, the origins, runs
// across rows, the 2.0 footer's alpha) from a small writer here; each compared with the
// picture it was written from. Then bodies that are damaged or ask too much.
#include "platform/codec/TgaFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>

#include "TestPictures.h"
#include "platform/codec/Formats.h"

namespace codec_test {
namespace {

using platform::codec::DecodeOptions;
using platform::codec::DecoderUnit;
using platform::codec::TgaFormat;

constexpr int kWidth = 37, kHeight = 23;

uint32_t Channel(uint32_t argb, int shift) {
  return argb >> shift & 0xFF;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// Each channel of the picture passed through `f`, alpha through `fa`.
SourcePicture Map(const SourcePicture& p, uint32_t (*f)(uint32_t), uint32_t (*fa)(uint32_t)) {
  return Generate(p.width, p.height, [&](int x, int y) {
    const uint32_t c = p.At(x, y);
    return Argb(fa(Channel(c, 24)), f(Channel(c, 16)), f(Channel(c, 8)), f(Channel(c, 0)));
  });
}

uint32_t Same(uint32_t c) {
  return c;
}
// A byte as five bits give it back.
uint32_t FiveBits(uint32_t c) {
  return (c >> 3) << 3 | c >> 5;
}
uint32_t FourLevels(uint32_t c) {
  return (c >> 6) * 85;
}
uint32_t OneBit(uint32_t a) {
  return a >= 128 ? 255 : 0;
}
uint32_t Opaque(uint32_t) {
  return 255;
}

SourcePicture Grey(const SourcePicture& p) {
  return Generate(p.width, p.height, [&](int x, int y) {
    const uint32_t c = p.At(x, y);
    return (c & 0xFF000000u) | Channel(c, 8) * 0x010101u;
  });
}

// Bands of one colour several rows long: runs that go on across the rows' ends.
SourcePicture Bands() {
  return Generate(kWidth, kHeight, [](int x, int y) {
    const uint32_t band = static_cast<uint32_t>(y * kWidth + x) / 100;
    return Argb(255, band * 29 & 0xFF, band * 71 & 0xFF, 200);
  });
}

// The body's head picks the TGA row, and so the registry's TGA unit.
void ExpectTheTgaRow(const Bytes& body) {
  const platform::codec::FormatMatch match = platform::codec::FindFormat(body);
  ASSERT_NE(match.row, nullptr);
  EXPECT_EQ(match.row->name, "TGA");
  EXPECT_NE(dynamic_cast<const TgaFormat*>(match.unit), nullptr);
}

// What our writer puts in a file.
struct Kind {
  const char* name;
  uint8_t imageType;  // 1 to 3, plus 8 for run-length coding
  uint8_t depth;
  uint8_t descriptor;          // alpha bits, right-to-left (0x10), top-down (0x20)
  uint8_t mapEntryBits = 0;    // for colour-mapped types
  uint16_t mapFirst = 0;       // the first entry's index
  int attributesType = -1;     // in the 2.0 extension area; -1: no footer, -2: a
                               // footer with no extension area
  bool unusedParts = false;    // an ID field and a colour map a true-colour file ignores
  bool premultiplied = false;  // the file's colours are premultiplied
};

void Le16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Le32(Bytes& out, uint32_t v) {
  Le16(out, v);
  Le16(out, v >> 16);
}

// A colour (straight 0xAARRGGBB) in `bits`: 15 and 16 as 5-5-5 with the top bit alpha
// in 16 (and noise in 15, to be ignored), 24 as BGR, 32 as BGRA. Grey in 8, grey and
// alpha in 16 when `grey`.
void Colour(Bytes& out, uint32_t c, int bits, bool grey, bool noise) {
  if (grey) {
    out.push_back(static_cast<uint8_t>(Channel(c, 0)));
    if (bits == 16) out.push_back(static_cast<uint8_t>(Channel(c, 24)));
    return;
  }
  if (bits == 15 || bits == 16) {
    const uint32_t top = bits == 16 ? (Channel(c, 24) >= 128) : noise;
    Le16(out, top << 15 | Channel(c, 16) >> 3 << 10 | Channel(c, 8) >> 3 << 5 | Channel(c, 0) >> 3);
    return;
  }
  out.push_back(static_cast<uint8_t>(Channel(c, 0)));
  out.push_back(static_cast<uint8_t>(Channel(c, 8)));
  out.push_back(static_cast<uint8_t>(Channel(c, 16)));
  if (bits == 32) out.push_back(static_cast<uint8_t>(Channel(c, 24)));
}

Bytes WriteTga(const SourcePicture& p, const Kind& k) {
  const bool mapped = (k.imageType & 7) == 1, grey = (k.imageType & 7) == 3;
  const bool runLength = (k.imageType & 8) != 0;
  const bool topDown = (k.descriptor & 0x20) != 0, rightToLeft = (k.descriptor & 0x10) != 0;
  // The pixels in file order, and the map of their colours.
  std::vector<uint32_t> order;
  for (int r = 0; r < p.height; ++r)
    for (int c = 0; c < p.width; ++c)
      order.push_back(p.At(rightToLeft ? p.width - 1 - c : c, topDown ? r : p.height - 1 - r));
  std::map<uint32_t, uint32_t> indexOf;
  std::vector<uint32_t> map;
  for (uint32_t c : order)
    if (mapped && indexOf.emplace(c, k.mapFirst + map.size()).second) map.push_back(c);
  const int entryBits = k.unusedParts ? 24 : k.mapEntryBits;
  if (k.unusedParts) map = {0xFF123456, 0xFF654321, 0xFFABCDEF};

  Bytes out;
  out.push_back(k.unusedParts ? 255 : 0);  // ID length
  out.push_back(map.empty() ? 0 : 1);
  out.push_back(k.imageType);
  Le16(out, map.empty() ? 0 : k.mapFirst);
  Le16(out, static_cast<uint32_t>(map.size()));
  out.push_back(map.empty() ? 0 : static_cast<uint8_t>(entryBits));
  Le32(out, 0);  // the origin on a screen
  Le16(out, static_cast<uint32_t>(p.width));
  Le16(out, static_cast<uint32_t>(p.height));
  out.push_back(k.depth);
  out.push_back(k.descriptor);
  if (k.unusedParts)
    for (int i = 0; i < 255; ++i) out.push_back(static_cast<uint8_t>(i * 7));
  for (uint32_t c : map) Colour(out, c, entryBits, false, false);

  auto pixel = [&](size_t i) {
    Bytes bytes;
    uint32_t c = order[i];
    if (k.premultiplied) c = platform::codec::Premultiply(c);
    if (mapped) {
      const uint32_t index = indexOf.at(order[i]);
      bytes.push_back(static_cast<uint8_t>(index));
      if (k.depth == 16) bytes.push_back(static_cast<uint8_t>(index >> 8));
    } else {
      Colour(bytes, c, k.depth, grey, i % 3 == 0);
    }
    return bytes;
  };
  // Packets over the whole stream of pixels, rows' ends not minded: runs of equal
  // pixels, raw packets between them, at most 128 pixels each.
  for (size_t i = 0; i < order.size();) {
    if (!runLength) {
      const Bytes b = pixel(i++);
      out.insert(out.end(), b.begin(), b.end());
      continue;
    }
    size_t n = 1;
    while (i + n < order.size() && n < 128 && pixel(i + n) == pixel(i)) ++n;
    if (n > 1) {
      out.push_back(static_cast<uint8_t>(0x80 | (n - 1)));
      const Bytes b = pixel(i);
      out.insert(out.end(), b.begin(), b.end());
    } else {
      while (i + n < order.size() && n < 128 &&
             (i + n + 1 >= order.size() || pixel(i + n) != pixel(i + n + 1)))
        ++n;
      out.push_back(static_cast<uint8_t>(n - 1));
      for (size_t j = i; j < i + n; ++j) {
        const Bytes b = pixel(j);
        out.insert(out.end(), b.begin(), b.end());
      }
    }
    i += n;
  }

  if (k.attributesType != -1) {
    uint32_t extension = 0;
    if (k.attributesType >= 0) {
      extension = static_cast<uint32_t>(out.size());
      Bytes area(495, 0);
      area[0] = 495 & 0xFF;
      area[1] = 495 >> 8;
      area[494] = static_cast<uint8_t>(k.attributesType);
      out.insert(out.end(), area.begin(), area.end());
    }
    Le32(out, extension);
    Le32(out, 0);  // no developer area
    const std::string signature("TRUEVISION-XFILE.\0", 18);
    out.insert(out.end(), signature.begin(), signature.end());
  }
  return out;
}

struct WrittenCase {
  Kind kind;
  SourcePicture source;  // as the file holds it exactly
  bool alphaShown;       // the decoded picture keeps the source's alpha; else opaque
};

std::vector<WrittenCase> WrittenCases() {
  const SourcePicture pattern = Pattern(kWidth, kHeight, true);
  const SourcePicture opaque = Pattern(kWidth, kHeight, false);
  const SourcePicture fewColours = Map(pattern, FourLevels, FourLevels);
  return {
      {{"15-bit, its top bit no alpha though the footer says alpha", 2, 15, 0, 0, 0, 3},
       Map(opaque, FiveBits, Opaque),
       false},
      {{"16-bit with an alpha bit, run-length, right to left", 10, 16, 0x11},
       Map(pattern, FiveBits, OneBit),
       true},
      {{"16-bit, no alpha bits: opaque", 2, 16, 0x00}, Map(pattern, FiveBits, OneBit), false},
      {{"grey with alpha, top-left", 3, 16, 0x28}, Grey(pattern), true},
      {{"grey with alpha, run-length", 11, 16, 0x08}, Grey(pattern), true},
      {{"grey, run-length, top-right", 11, 8, 0x30}, Grey(opaque), false},
      {{"map of 32-bit entries from 200, 16-bit indices, run-length, top-right", 9, 16, 0x38, 32,
        200},
       pattern,
       true},
      {{"map of 15-bit entries from 3", 1, 8, 0, 15, 3}, Map(fewColours, FiveBits, Opaque), false},
      {{"map of 16-bit entries with an alpha bit", 1, 8, 0x01, 16},
       Map(fewColours, FiveBits, OneBit),
       true},
      {{"map of 24-bit entries from 1000, run-length", 9, 16, 0, 24, 1000},
       Map(fewColours, Same, Opaque),
       false},
      {{"runs across rows", 10, 24, 0}, Bands(), false},
      {{"an ID field and a map a true-colour file ignores", 2, 24, 0, 0, 0, -1, true},
       opaque,
       false},
      {{"32-bit with no alpha bits: opaque", 2, 32, 0}, pattern, false},
      {{"footer: straight alpha, whatever the descriptor says", 10, 32, 0, 0, 0, 3}, pattern, true},
      {{"footer: premultiplied alpha", 2, 32, 8, 0, 0, 4, false, true}, pattern, true},
      {{"footer: no alpha, whatever the descriptor says", 2, 32, 8, 0, 0, 0}, pattern, false},
      {{"footer: undefined alpha, kept", 2, 32, 8, 0, 0, 2}, pattern, false},
      {{"footer without an extension area: the descriptor's alpha", 2, 32, 8, 0, 0, -2},
       pattern,
       true},
  };
}

// Each kind our writer makes decodes to the picture it was made from, exactly, in the
// registry's TGA unit, and opaque over a background.
TEST(TgaFormatTest, EachWrittenKindDecodesToItsSource) {
  const TgaFormat unit;
  for (const WrittenCase& c : WrittenCases()) {
    SCOPED_TRACE(c.kind.name);
    const Bytes body = WriteTga(c.source, c.kind);
    const SourcePicture expected = c.alphaShown ? c.source : Map(c.source, Same, Opaque);
    const auto picture = unit.Decode(body, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(MaxChannelError(picture->pixels, expected), 0);
    EXPECT_EQ(picture->frames, 1u);
    DecodeOptions over;
    over.background = 0x3366CC;
    const auto composited = unit.Decode(body, over);
    ASSERT_TRUE(composited);
    EXPECT_LE(MaxChannelError(composited->pixels, expected, over.background), 1);
    ExpectTheTgaRow(body);
  }
}

// Every kind ImageMagick writes, with and without run-length coding, decodes to the
// picture it was written from: exactly where the kind holds the source whole.
TEST(TgaFormatTest, EachKindImageMagickWritesDecodesToItsSource) {
  const SourcePicture pattern = Pattern(kWidth, kHeight, true);
  const SourcePicture opaque = Map(pattern, Same, Opaque);
  const SourcePicture fewColours = Map(opaque, FourLevels, Opaque);
  const struct {
    const char* name;
    const SourcePicture& source;
    const char* options;
    int tolerance = 0;  // where a kind holds fewer bits than the source
  } cases[] = {
      // ImageMagick writes the rows as they stand in its memory, top-left first, and only
      // names the origin in the header (bottom-left unless told otherwise): turned first
      // (-flip, -flop), the file is what its origin says.
      {"24-bit", opaque, "-flip -type TrueColor"},
      {"24-bit, run-length", opaque, "-flip -type TrueColor -compress RLE"},
      {"32-bit", pattern, "-flip"},
      {"32-bit, run-length", pattern, "-flip -compress RLE"},
      {"32-bit, top-left", pattern, "-define tga:image-origin=TopLeft"},
      {"32-bit, top-right", pattern, "-flop -define tga:image-origin=TopRight"},
      {"32-bit, bottom-right, run-length", pattern,
       "-flip -flop -define tga:image-origin=BottomRight -compress RLE"},
      {"an ID field", pattern, "-flip -set comment 'a comment in the ID field'"},
      {"colour-mapped", fewColours, "-flip -type Palette"},
      {"colour-mapped, run-length", fewColours, "-flip -type Palette -compress RLE"},
      {"grey", Grey(opaque), "-flip -type Grayscale"},
      {"grey, run-length", Grey(opaque), "-flip -type Grayscale -compress RLE"},
      // Five bits a channel, which ImageMagick makes of eight its own way: off by up to
      // two of their steps (our own writer's 5-5-5 kinds decode exactly).
      {"16-bit", opaque, "-flip -depth 5", 17},
      {"16-bit with an alpha bit, run-length", Map(pattern, Same, OneBit),
       "-flip -depth 5 -compress RLE", 17},
      {"colour map of 16-bit entries", fewColours, "-flip -type Palette -depth 5", 17},
  };
  const TgaFormat unit;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "im" + std::to_string(n++);
    WritePng(c.source, name);
    const Bytes body =
        Encode("convert " + name + ".png " + c.options + " TGA:" + name + ".tga", name + ".tga");
    ExpectTheTgaRow(body);
    const auto picture = unit.Decode(body, {});
    ASSERT_TRUE(picture);
    EXPECT_LE(MaxChannelError(picture->pixels, c.source), c.tolerance);
  }
}

// A body cut anywhere before its last pixel gives nothing, whatever the kind.
TEST(TgaFormatTest, ABodyCutAnywhereGivesNothing) {
  for (const WrittenCase& c : WrittenCases()) {
    if (c.kind.attributesType != -1) continue;  // a footer's cut leaves the pixels whole
    SCOPED_TRACE(c.kind.name);
    const Bytes body = WriteTga(c.source, c.kind);
    ASSERT_TRUE(TgaFormat().Decode(body, {}));
    for (size_t cut = 0; cut < body.size(); ++cut)
      ASSERT_FALSE(TgaFormat().Decode(Bytes(body.begin(), body.begin() + cut), {}))
          << "cut at " << cut << " of " << body.size();
  }
}

// A small colour-mapped picture from index 10, run-length coded, as the base of damage.
Bytes SmallMapped(int& dataAt) {
  const SourcePicture p = Generate(4, 2, [](int x, int y) { return Argb(255, x * 60, y * 90, 7); });
  Bytes body = WriteTga(p, {"small", 9, 8, 0, 24, 10});
  dataAt = 18 + 8 * 3;  // header, eight entries of three bytes
  return body;
}

TEST(TgaFormatTest, DamagedBodiesGiveNothing) {
  int dataAt = 0;
  const Bytes base = SmallMapped(dataAt);
  ASSERT_TRUE(TgaFormat().Decode(base, {}));
  const struct {
    const char* name;
    void (*damage)(Bytes&, int dataAt);
  } cases[] = {
      {"an index past the map",
       [](Bytes& b, int at) {
         b.insert(b.begin() + at, {0x87, 18});
       }},
      {"an index before the first entry",
       [](Bytes& b, int at) {
         b.insert(b.begin() + at, {0x87, 9});
       }},
      {"a run past the picture's end",
       [](Bytes& b, int at) {
         b.insert(b.begin() + at, {0x88, 10});
       }},
      {"a raw packet past the picture's end",
       [](Bytes& b, int at) {
         b.insert(b.begin() + at, {0x08, 10, 10, 10, 10, 10, 10, 10, 10, 10});
       }},
      {"no image data (type 0)", [](Bytes& b, int) { b[2] = 0; }},
      {"a type the format does not define (Huffman)", [](Bytes& b, int) { b[2] = 32; }},
      {"no colour map for a colour-mapped type", [](Bytes& b, int) { b[1] = 0; }},
      {"a colour map of another type", [](Bytes& b, int) { b[1] = 2; }},
      {"a map entry of 8 bits", [](Bytes& b, int) { b[7] = 8; }},
      {"indices of 12 bits", [](Bytes& b, int) { b[16] = 12; }},
      {"interleaved rows", [](Bytes& b, int) { b[17] = 0x40; }},
      {"no width", [](Bytes& b, int) { b[12] = b[13] = 0; }},
      {"a true-colour depth of 8", [](Bytes& b, int) { b[2] = 10; }},
      {"an ID field past the body", [](Bytes& b, int) { b[0] = 255; }},
      {"a colour map past the body", [](Bytes& b, int) { b[5] = 0xFF; }},
  };
  for (const auto& c : cases) {
    Bytes body = base;
    c.damage(body, dataAt);
    EXPECT_FALSE(TgaFormat().Decode(body, {})) << c.name;
  }
}

// The pixels, the colour map and a run-length row count against the limit before they
// are allocated; a side of 65535 with a body of a few bytes asks for 16 GiB.
TEST(TgaFormatTest, ThePictureAndItsWorkingMemoryCountAgainstTheLimit) {
  const SourcePicture p = Pattern(kWidth, kHeight, false);
  const Bytes mapped = WriteTga(p, {"mapped", 9, 16, 0, 24, 0});
  const Bytes trueColour = WriteTga(p, {"true colour", 2, 24, 0});
  const uint64_t pixels = 40 * kHeight * 4;  // rows padded to four pixels
  const uint64_t map = uint64_t{kWidth} * kHeight * 4, row = kWidth * 2;
  for (const auto& [body, need] :
       {std::pair{&mapped, pixels + map + row}, std::pair{&trueColour, pixels}}) {
    DecodeOptions options;
    options.maxPixelBytes = static_cast<int64_t>(need);
    EXPECT_TRUE(TgaFormat().Decode(*body, options)) << need;
    options.maxPixelBytes = static_cast<int64_t>(need - 1);
    EXPECT_FALSE(TgaFormat().Decode(*body, options)) << need;
  }
  Bytes giant(trueColour.begin(), trueColour.begin() + 64);
  giant[12] = giant[13] = giant[14] = giant[15] = 0xFF;
  EXPECT_FALSE(TgaFormat().Decode(giant, {}));
}

TEST(TgaFormatTest, AGivenUpLoadDecodesNothing) {
  const Bytes body = WriteTga(Pattern(kWidth, kHeight, false), {"rgb", 10, 24, 0});
  std::atomic<bool> cancelled{false};
  DecodeOptions options;
  options.cancelled = &cancelled;
  EXPECT_TRUE(TgaFormat().Decode(body, options));
  cancelled = true;
  EXPECT_FALSE(TgaFormat().Decode(body, options));
}

}  // namespace
}  // namespace codec_test
