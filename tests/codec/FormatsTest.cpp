#include "platform/codec/Formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TestPictures.h"
#include "platform/codec/LazyFormat.h"
#include "platform/codec/TgaFormat.h"
#include "platform/codec/png/PngDecoder.h"
#include "platform/codec/qt/QtReaderFormat.h"

namespace codec_test {
namespace {

using namespace platform::codec;
using namespace std::string_view_literals;

Bytes Of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// An `ftyp` box of `major` with `compatible` brands, and nothing after it.
Bytes Ftyp(const std::string& major, const std::string& compatible) {
  const std::string box = std::string("\0\0\0", 3) + static_cast<char>(16 + compatible.size()) +
                          "ftyp" + major + std::string(4, '\0') + compatible;
  return Of(box);
}

struct HeadCase {
  const char* row;  // the row the head is of; null: none
  DecoderUnit unit;
  Bytes head;
};

std::vector<HeadCase> HeadCases() {
  using enum DecoderUnit;
  Bytes past = Ftyp("isom", "");  // a brand only the bytes past the box would name
  past.insert(past.end(), {'a', 'v', 'i', 'f'});
  Bytes png = Of(kPngSignature);
  png.insert(png.end(), {0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  Bytes notPng = png;
  notPng[1] = 'Q';
  Bytes largeBox = Ftyp("heic", "mif1");  // 284 bytes long: 00 00 01 1C, as a WBMP head
  largeBox[2] = 0x01;
  largeBox[3] = 0x1C;
  return {
      {"PNG", kPng, png},
      {"JPEG", DecoderUnit::kJpeg, Of("\xFF\xD8\xFF\xE0\0\x10JFIF\0"sv)},
      {"GIF", kQtReaders, Of("GIF87a\x10\0\x10\0"sv)},
      {"GIF", kQtReaders, Of("GIF89a\x10\0\x10\0"sv)},
      {"BMP", kQtReaders, Of("BM\x36\x10\0\0\0\0\0\0\x36\0\0\0"sv)},
      {"WebP", kWebp, Of("RIFF\x24\0\0\0WEBPVP8 "sv)},
      {"TIFF", kQtReaders, Of("II*\0\x08\0\0\0"sv)},
      {"TIFF", kQtReaders, Of("MM\0*\0\0\0\x08"sv)},
      {"TIFF", kQtReaders, Of("II+\0\x08\0\0\0"sv)},  // big TIFF
      {"ICO", kQtReaders, Of("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0"sv)},
      {"CUR", kQtReaders, Of("\0\0\2\0\1\0\x20\x20\0\0\x10\0\x10\0"sv)},
      {"PNM", kQtReaders, Of("P1\n8 8\n")},
      {"PNM", kQtReaders, Of("P5\n8 8\n255\n")},
      {"PNM", kQtReaders, Of("P6\n8 8\n255\n")},
      {"XBM", kQtReaders, Of("#define s_width 37\n#define s_height 23\n")},
      {"XPM", kQtReaders, Of("/* XPM */\nstatic char *s[] = {\n")},
      // Uncompressed true colour, 37 x 23, 32 bits: it begins like a cursor's head.
      {"TGA", kTga, Of("\0\0\2\0\0\0\0\0\0\0\0\0\x25\0\x17\0\x20\x08"sv)},
      // Colour-mapped: 16 entries of 24 bits, 8-bit indices.
      {"TGA", kTga, Of("\0\1\1\0\0\x10\0\x18\0\0\0\0\x25\0\x17\0\x08\0"sv)},
      // Run-length coded and mapped from index 5, 16-bit indices, a 5-byte ID, top-left.
      {"TGA", kTga, Of("\x05\1\x09\x05\0\0\1\x20\0\0\0\0\x25\0\x17\0\x10\x20"sv)},
      // Grey; grey with alpha, run-length coded.
      {"TGA", kTga, Of("\0\0\3\0\0\0\0\0\0\0\0\0\x25\0\x17\0\x08\0"sv)},
      {"TGA", kTga, Of("\0\0\x0B\0\0\0\0\0\0\0\0\0\x25\0\x17\0\x10\x08"sv)},
      // 16-bit with an alpha bit, run-length, from the top right; 15-bit with a map.
      {"TGA", kTga, Of("\0\0\x0A\0\0\0\0\0\0\0\0\0\x25\0\x17\0\x10\x31"sv)},
      {"TGA", kTga, Of("\0\1\2\0\0\3\0\x18\0\0\0\0\x25\0\x17\0\x0F\0"sv)},
      {"WBMP", kQtReaders, Of("\0\0\x25\x17\xFF\xFF\xFF\xFF"sv)},
      // Two pixels wide: its type and width bytes read as TGA's, its height is no map's.
      {"WBMP", kQtReaders, Of("\0\0\x02\x17\0\0\0\0\0\0\0\0\x25\0\x17\0\x20\x08"sv)},
      {"ICNS", kQtReaders, Of("icns\0\0\x10\0ic07"sv)},
      {"MNG", kQtReaders, Of("\x8AMNG\r\n\x1A\n\0\0\0\x1CMHDR"sv)},
      {"AVIF", kAvif, Ftyp("avif", "mif1miaf")},
      {"AVIF", kAvif, Ftyp("mif1", "avif")},
      {"AVIF", kAvif, Ftyp("avis", "msf1")},
      {"HEIF", kHeif, Ftyp("heic", "")},
      {"HEIF", kHeif, Ftyp("mif1", "heic")},
      {"HEIF", kHeif, Ftyp("msf1", "")},
      {"HEIF", kHeif, largeBox},
      {"JPEG XL", kJxl, Of("\xFF\x0A\0"sv)},
      {"JPEG XL", kJxl, Of("\0\0\0\x0CJXL \r\n\x87\n\0\0\0\x14"sv)},
      // No picture, or none of ours.
      {nullptr, kPng, {}},
      {nullptr, kPng, Of("plain text, no picture\n")},
      {nullptr, kPng, Of("<!DOCTYPE html><html><body>Not found</body></html>")},
      {nullptr, kPng,
       Of("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\"/>")},
      {nullptr, kPng, Of("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
      {nullptr, kPng, Of("PK\3\4\x14\0\0\0\x08\0"sv)},  // a zip
      {nullptr, kPng, Ftyp("isom", "iso2mp41")},        // a video
      {nullptr, kPng,
       Of("\0\0\0\x18"
          "ftyp"sv)},  // a box cut short
      {nullptr, kPng, past},
      {nullptr, kPng, Bytes(png.begin(), png.begin() + 7)},
      {nullptr, kPng, notPng},
      {nullptr, kPng, Of("GIF8")},
      {nullptr, kPng, Of("P7\nWIDTH 8\n")},                           // PAM, which Qt does not read
      {nullptr, kPng, Of("\0\0\2\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv)},  // a cursor of no image
      // TGA headers of no kind it has: no image data, interleaved rows, true colour of
      // 8 bits, colour-mapped without a map.
      {nullptr, kPng, Of("\0\0\0\0\0\0\0\0\0\0\0\0\x25\0\x17\0\x18\0"sv)},
      {nullptr, kPng, Of("\0\0\2\0\0\0\0\0\0\0\0\0\x25\0\x17\0\x18\x40"sv)},
      {nullptr, kPng, Of("\0\0\2\0\0\0\0\0\0\0\0\0\x25\0\x17\0\x08\0"sv)},
      {nullptr, kPng, Of("\0\0\x09\0\0\0\0\0\0\0\0\0\x25\0\x17\0\x08\0"sv)},
  };
}

// Each row's signature picks that row and its unit, in the order the rows are asked;
// what is no picture picks none.
TEST(FormatsTest, EachHeadPicksTheFirstRowItMatchesAndThatRowsUnit) {
  QtReaderFormat::Register();
  std::vector<std::string_view> covered;
  for (const HeadCase& c : HeadCases()) {
    SCOPED_TRACE(testing::Message()
                 << (c.row ? c.row : "no row") << " " << testing::PrintToString(c.head));
    const FormatMatch match = FindFormat(c.head);
    if (c.row == nullptr) {
      EXPECT_EQ(match.row, nullptr) << match.row->name;
      EXPECT_EQ(match.unit, nullptr);
      continue;
    }
    ASSERT_NE(match.row, nullptr);
    EXPECT_EQ(match.row->name, std::string_view(c.row));
    EXPECT_EQ(match.row->unit, c.unit);
    EXPECT_NE(match.unit, nullptr);
    EXPECT_EQ(match.unit, UnitFor(c.unit));
    covered.push_back(c.row);
  }
  for (const FormatRow& row : FormatRows())
    EXPECT_NE(std::find(covered.begin(), covered.end(), row.name), covered.end())
        << "no head of " << row.name << " here";
  // Only the first kSniffBytes are looked at: a brand further on is not seen.
  std::string brands;
  while (16 + brands.size() < kSniffBytes) brands += "iso2";
  const Bytes late = Ftyp("isom", brands + "heic");
  const auto heif = std::find_if(FormatRows().begin(), FormatRows().end(),
                                 [](const FormatRow& row) { return row.name == "HEIF"; });
  ASSERT_NE(heif, FormatRows().end());
  EXPECT_TRUE(Matches(*heif, late));
  EXPECT_EQ(FindFormatRow(late), nullptr);
}

// Every extension and MIME type names one format: lower case, each once.
TEST(FormatsTest, ExtensionsAndMimeTypesAreEachListedOnce) {
  std::set<std::string_view> extensions, types;
  for (const FormatRow& row : FormatRows()) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(Words(row.extensions).empty());
    EXPECT_FALSE(Words(row.mimeTypes).empty());
    for (std::string_view ext : Words(row.extensions)) {
      EXPECT_TRUE(extensions.insert(ext).second) << ext;
      EXPECT_EQ(ext.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), ext.npos) << ext;
    }
    for (std::string_view type : Words(row.mimeTypes)) {
      EXPECT_TRUE(types.insert(type).second) << type;
      EXPECT_TRUE(type.starts_with("image/")) << type;
    }
  }
}

// The pipeline streams a body when its row says the unit does: the row and the unit
// agree, both ways.
TEST(FormatsTest, ARowSaysItStreamsExactlyWhenItsUnitStartsAStream) {
  QtReaderFormat::Register();
  for (const FormatRow& row : FormatRows()) {
    SCOPED_TRACE(row.name);
    const FormatDecoder* unit = UnitFor(row.unit);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ((row.abilities & kStreams) != 0, unit->StartStream({}) != nullptr);
  }
}

TEST(FormatsTest, EachBodyGoesToTheUnitItsRowNames) {
  QtReaderFormat::Register();
  WritePng(Pattern(37, 23, true), "registry");
  const Bytes avif = Encode("avifenc registry.png r.avif", "r.avif");
  const Bytes heic = Encode("heif-enc registry.png -o r.heic", "r.heic");
  const Bytes jxl = Encode("cjxl registry.png r.jxl", "r.jxl");
  const Bytes jpeg = Encode("convert registry.png r.jpg", "r.jpg");
  const Bytes tga = Encode("convert registry.png -compress RLE r.tga", "r.tga");
  const Bytes png = ReadBytes(WorkDir() / "registry.png");

  EXPECT_EQ(FindFormat(png).unit, UnitFor(DecoderUnit::kPng));
  EXPECT_NE(dynamic_cast<const PngFormatDecoder*>(FindFormat(png).unit), nullptr);
  EXPECT_EQ(FindFormat(avif).row->name, "AVIF");
  EXPECT_EQ(FindFormat(heic).row->name, "HEIF");
  EXPECT_EQ(FindFormat(avif).unit, UnitFor(DecoderUnit::kAvif));
  EXPECT_EQ(FindFormat(heic).unit, UnitFor(DecoderUnit::kHeif));
  EXPECT_NE(UnitFor(DecoderUnit::kAvif), UnitFor(DecoderUnit::kHeif));
  EXPECT_EQ(FindFormat(jxl).unit, UnitFor(DecoderUnit::kJxl));
  EXPECT_EQ(FindFormat(jpeg).unit, UnitFor(DecoderUnit::kJpeg));
  EXPECT_NE(dynamic_cast<const TgaFormat*>(FindFormat(tga).unit), nullptr);

  for (const Bytes* body : {&png, &avif, &heic, &jxl, &jpeg, &tga}) {
    const auto picture = DecodeWhole(*body, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels.Width(), 37);
    EXPECT_EQ(picture->frames, 1u);
  }
  const std::string text = "plain text, no picture";
  EXPECT_FALSE(
      DecodeWhole(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), {}));
  EXPECT_FALSE(DecodeWhole({}, {}));
}

// A unit another library registers fills an id that has none; an id keeps its unit.
TEST(FormatsTest, AnIdKeepsTheUnitItHas) {
  QtReaderFormat::Register();
  const FormatDecoder* qt = UnitFor(DecoderUnit::kQtReaders);
  ASSERT_NE(dynamic_cast<const QtReaderFormat*>(qt), nullptr);
  static const QtReaderFormat another;
  EXPECT_FALSE(RegisterUnit(DecoderUnit::kQtReaders, another));
  EXPECT_FALSE(RegisterUnit(DecoderUnit::kPng, another));
  EXPECT_EQ(UnitFor(DecoderUnit::kQtReaders), qt);
  EXPECT_NE(dynamic_cast<const PngFormatDecoder*>(UnitFor(DecoderUnit::kPng)), nullptr);
}

// A unit whose module is missing decodes nothing.
TEST(FormatsTest, AUnitWhoseModuleIsMissingDecodesNothing) {
  WritePng(Pattern(5, 4, false), "missing");
  const Bytes avif = Encode("avifenc missing.png m.avif", "m.avif");
  const LazyFormat absent("no-such-part");
  EXPECT_FALSE(absent.Decode(avif, {}));
  EXPECT_TRUE(DecodeWhole(avif, {})) << "the registry's own unit loads";
}

// The picture's words row by row, without the rows' padding.
std::vector<uint32_t> Words(const PixelBuffer& pixels) {
  std::vector<uint32_t> words;
  for (int y = 0; y < pixels.Height(); ++y)
    words.insert(words.end(), pixels.Row(y), pixels.Row(y) + pixels.Width());
  return words;
}

// Decodes run on worker threads while the window's thread waits: decodes of every
// format at the same time, through the registry, give what each alone gives.
TEST(FormatsTest, DecodesOnManyThreadsAtOnceAsOnOne) {
  QtReaderFormat::Register();
  WritePng(Pattern(37, 23, true), "threads");
  std::vector<Bytes> bodies;
  for (const auto& [command, file] : {std::pair{"avifenc threads.png t.avif", "t.avif"},
                                      std::pair{"heif-enc threads.png -o t.heic", "t.heic"},
                                      std::pair{"cjxl threads.png t.jxl", "t.jxl"},
                                      std::pair{"convert threads.png t.jpg", "t.jpg"},
                                      std::pair{"convert threads.png t.gif", "t.gif"},
                                      std::pair{"convert threads.png t.tiff", "t.tiff"},
                                      std::pair{"convert threads.png t.webp", "t.webp"}})
    bodies.push_back(Encode(command, file));
  std::vector<std::vector<uint32_t>> expected;
  for (const Bytes& body : bodies) {
    const auto picture = DecodeWhole(body, {});
    ASSERT_TRUE(picture);
    expected.push_back(Words(picture->pixels));
  }
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&, t] {
      for (size_t round = 0; round < 2 * bodies.size(); ++round) {
        const size_t i = (t + round) % bodies.size();
        const auto picture = DecodeWhole(bodies[i], {});
        if (!picture || Words(picture->pixels) != expected[i]) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < mismatches.size(); ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace codec_test
