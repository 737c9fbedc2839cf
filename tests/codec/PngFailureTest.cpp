// Broken and hostile PNG bodies: each fails in the whole-body decoder and in every
// stream decoder alike, and the damage the decoder tolerates leaves the pixels as
// they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "PngTestCases.h"
#include "PngWriter.h"

namespace {

using namespace codec_test;
using platform::codec::DecodeOptions;

PngRecipe Base(uint8_t type = 6, uint8_t depth = 8) {
  PngRecipe r;
  r.width = 21;
  r.height = 10;
  r.colourType = type;
  r.depth = depth;
  r.idatSize = 200;
  if (type == 3) r.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  FillRandom(r, 3, type == 3 ? 3 : 0);
  return r;
}

size_t Find(const std::vector<PngChunk>& chunks, const std::string& type, int nth = 0) {
  for (size_t i = 0; i < chunks.size(); ++i)
    if (chunks[i].type == type && nth-- == 0) return i;
  return chunks.size();
}

std::vector<uint8_t> Edited(const PngRecipe& r,
                            const std::function<void(std::vector<PngChunk>&)>& edit) {
  std::vector<PngChunk> chunks = Chunks(r);
  edit(chunks);
  return Assemble(chunks);
}

std::vector<uint8_t> WithStream(const PngRecipe& r, std::vector<uint8_t> zlib) {
  return Assemble(ChunksWithStream(r, zlib));
}

std::vector<uint8_t> WithHeader(uint32_t w, uint32_t h, uint8_t depth, uint8_t type,
                                uint8_t interlace = 0) {
  PngRecipe r = Base();
  return Edited(r, [&](auto& c) {
    c[0].data = HeaderData(w, h, depth, type, false);
    c[0].data[12] = interlace;
  });
}

struct Broken {
  const char* name;
  std::vector<uint8_t> body;
  DecodeOptions options = {};
};

std::vector<Broken> BrokenBodies() {
  const PngRecipe r = Base();
  const std::vector<uint8_t> raw = FilteredImageData(r);
  std::vector<Broken> b;
  std::vector<uint8_t> sig = WritePng(r);
  sig[3] = 'Q';
  b.push_back({"bad signature", sig});
  b.push_back({"empty body", {}});
  b.push_back({"signature only", std::vector<uint8_t>(sig.begin(), sig.begin() + 8)});
  b.push_back({"no IHDR", Edited(r, [](auto& c) { c.erase(c.begin()); })});
  b.push_back({"IHDR after another chunk", Edited(r, [](auto& c) {
                 c.insert(c.begin(), {"tEXt", {'a', 0, 'b'}});
               })});
  b.push_back({"two IHDR", Edited(r, [](auto& c) { c.insert(c.begin() + 1, c[0]); })});
  b.push_back({"IHDR check value", Edited(r, [](auto& c) { c[0].damagedCrc = true; })});
  b.push_back({"IHDR too short", Edited(r, [](auto& c) { c[0].data.pop_back(); })});
  b.push_back(
      {"IDAT check value", Edited(r, [](auto& c) { c[Find(c, "IDAT", 1)].damagedCrc = true; })});
  b.push_back({"last IDAT check value",
               Edited(r, [](auto& c) { c[Find(c, "IEND") - 1].damagedCrc = true; })});
  b.push_back({"IEND check value", Edited(r, [](auto& c) { c.back().damagedCrc = true; })});
  const PngRecipe pal = Base(3, 4);
  b.push_back(
      {"PLTE check value", Edited(pal, [](auto& c) { c[Find(c, "PLTE")].damagedCrc = true; })});
  b.push_back({"palette picture without PLTE",
               Edited(pal, [](auto& c) { c.erase(c.begin() + Find(c, "PLTE")); })});
  b.push_back({"PLTE not a multiple of three",
               Edited(pal, [](auto& c) { c[Find(c, "PLTE")].data.pop_back(); })});
  b.push_back({"PLTE after IDAT", Edited(pal, [](auto& c) {
                 const PngChunk plte = c[Find(c, "PLTE")];
                 c.erase(c.begin() + Find(c, "PLTE"));
                 c.insert(c.end() - 1, plte);
               })});
  for (const auto& [depth, type] : std::vector<std::pair<uint8_t, uint8_t>>{
           {4, 2}, {16, 3}, {8, 1}, {8, 5}, {8, 7}, {3, 0}, {1, 4}, {2, 6}, {32, 6}})
    b.push_back({"illegal depth and colour type", WithHeader(21, 10, depth, type)});
  b.push_back({"interlace method 2", WithHeader(21, 10, 8, 6, 2)});
  b.push_back({"compression method 1", Edited(r, [](auto& c) { c[0].data[10] = 1; })});
  b.push_back({"filter method 1", Edited(r, [](auto& c) { c[0].data[11] = 1; })});
  b.push_back({"zero width", WithHeader(0, 10, 8, 6)});
  b.push_back({"zero height", WithHeader(21, 0, 8, 6)});
  b.push_back({"width 2^31", WithHeader(0x80000000u, 1, 8, 6)});
  b.push_back({"sides 2^31-1", WithHeader(0x7FFFFFFFu, 0x7FFFFFFFu, 8, 6)});
  b.push_back({"above the default limit", WithHeader(20000, 14000, 8, 0)});
  Broken limited{"above a given limit", WritePng(r)};
  limited.options.maxPixelBytes = 21 * 10 * 4 - 1;
  b.push_back(limited);
  b.push_back({"unknown critical chunk", Edited(r, [](auto& c) {
                 c.insert(c.begin() + 1, {"CRIT", {1, 2}});
               })});
  b.push_back({"chunk type not letters", Edited(r, [](auto& c) {
                 c.insert(c.begin() + 1, {"a1cd", {1}});
               })});
  b.push_back({"no image data", Edited(r, [](auto& c) { c.erase(c.begin() + 1, c.end() - 1); })});
  b.push_back({"rows missing", WithStream(r, ZlibCompress(std::span(raw).first(raw.size() - 85)))});
  b.push_back(
      {"one byte missing", WithStream(r, ZlibCompress(std::span(raw).first(raw.size() - 1)))});
  std::vector<uint8_t> badFilter = raw;
  badFilter[85 * 3] = 5;  // the fourth row's filter type
  b.push_back({"filter type 5", WithStream(r, ZlibCompress(badFilter))});
  std::vector<uint8_t> reserved = ZlibCompress(raw);
  reserved[2] = 0x07;  // the first block of the reserved type 3
  b.push_back({"broken zlib stream", WithStream(r, reserved)});
  std::vector<uint8_t> header = ZlibCompress(raw);
  header[1] ^= 1;
  b.push_back({"zlib header check", WithStream(r, header)});
  std::vector<uint8_t> cut = ZlibCompress(raw);
  cut.resize(cut.size() / 2);
  b.push_back({"zlib stream ends early", WithStream(r, cut)});
  b.push_back({"image data split by another chunk", Edited(r, [](auto& c) {
                 c.insert(c.begin() + Find(c, "IDAT", 1), {"tEXt", {'k', 0, 'v'}});
               })});
  std::vector<uint8_t> huge = WritePng(r);
  huge[33] = 0x80;  // the first chunk after IHDR claims 2 GiB or more
  b.push_back({"chunk length above 2^31-1", huge});
  b.push_back({"IEND cut short", [&] {
                 std::vector<uint8_t> v = WritePng(r);
                 v.resize(v.size() - 2);
                 return v;
               }()});
  return b;
}

TEST(PngFailures, BrokenBodiesFailInEveryDecoder) {
  for (const Broken& b : BrokenBodies()) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(DecodeWhole(b.body, b.options));
    EXPECT_EQ(DecodersAgree(b.body, b.options), "");
  }
}

// A good body cut anywhere before the end of its last IDAT chunk fails; cut between
// that and IEND it still decodes.
TEST(PngFailures, TruncatedBodiesFailAtEveryCutThroughTheImageData) {
  for (const bool interlaced : {false, true}) {
    PngRecipe r = Base(2, 8);
    r.interlaced = interlaced;
    const std::vector<uint8_t> png = WritePng(r);
    const size_t end = png.size() - 12;  // where IEND starts
    for (size_t cut = 0; cut < end; ++cut) {
      const std::span<const uint8_t> part = std::span(png).first(cut);
      ASSERT_FALSE(DecodeWhole(part)) << "cut at " << cut;
      for (const auto inflate :
           {platform::codec::PngInflate::kIsal, platform::codec::PngInflate::kStream,
            platform::codec::PngInflate::kAtEnd})
        ASSERT_FALSE(DecodeStream(part, inflate, {})) << cut;
    }
    const auto whole = DecodeWhole(png);
    const auto noEnd = DecodeWhole(std::span(png).first(end));
    ASSERT_TRUE(whole);
    ASSERT_TRUE(noEnd);
    EXPECT_TRUE(SamePixels(whole->pixels, noEnd->pixels));
  }
}

// What is tolerated decodes to the pixels of the clean body.
TEST(PngFailures, ToleratedDamageLeavesThePixels) {
  for (const bool interlaced : {false, true}) {
    PngRecipe r = Base();
    r.interlaced = interlaced;
    const std::vector<uint8_t> raw = FilteredImageData(r);
    const auto clean = DecodeWhole(WritePng(r));
    ASSERT_TRUE(clean);
    std::vector<std::pair<const char*, std::vector<uint8_t>>> tolerated;
    std::vector<uint8_t> garbage = ZlibCompress(raw);
    garbage.insert(garbage.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    tolerated.push_back({"garbage after the zlib stream", WithStream(r, garbage)});
    std::vector<uint8_t> check = ZlibCompress(raw);
    check.back() ^= 0xFF;
    tolerated.push_back({"wrong zlib check value", WithStream(r, check)});
    // 64 MiB of zeros past the picture's rows: inflated only as far as the picture needs.
    std::vector<uint8_t> bomb = raw;
    bomb.resize(raw.size() + (size_t{64} << 20), 0);
    tolerated.push_back({"zip bomb", WithStream(r, ZlibCompress(bomb, 9))});
    // More compressed data than the rows could need: stored blocks of noise after them.
    std::vector<uint8_t> noisy = raw;
    std::mt19937 rng(11);
    for (int i = 0; i < 300000; ++i) noisy.push_back(static_cast<uint8_t>(rng()));
    tolerated.push_back(
        {"image data running on past the rows", WithStream(r, ZlibCompress(noisy, 0))});
    r.endChunk = false;
    tolerated.push_back({"no IEND", WritePng(r)});
    r.endChunk = true;
    std::vector<uint8_t> after = WritePng(r);
    after.insert(after.end(), {0xDE, 0xAD});
    tolerated.push_back({"bytes after IEND", after});
    tolerated.push_back({"damaged ancillary chunk", Edited(r, [](auto& c) {
                           c.insert(c.begin() + 1, {"tEXt", {'k', 0, 'v'}, true});
                         })});
    tolerated.push_back({"IDAT after the image data is complete", Edited(r, [](auto& c) {
                           c.insert(c.end() - 1, {"tEXt", {'k', 0, 'v'}});
                           c.insert(c.end() - 1, {"IDAT", {1, 2, 3}});
                         })});
    tolerated.push_back({"empty IDAT chunks", Edited(r, [](auto& c) {
                           c.insert(c.begin() + Find(c, "IDAT", 1), {"IDAT", {}});
                         })});
    tolerated.push_back({"tRNS of the wrong length", Edited(r, [](auto& c) {
                           c.insert(c.begin() + 1, {"tRNS", {1, 2, 3}});
                         })});
    for (const auto& [name, body] : tolerated) {
      SCOPED_TRACE(name);
      const auto p = DecodeWhole(body);
      ASSERT_TRUE(p);
      EXPECT_TRUE(SamePixels(p->pixels, clean->pixels));
      EXPECT_EQ(DecodersAgree(body, {}, body.size() < 5000), "");
    }
  }
}

// A picture large enough that its rows are taken out on a thread of their own while
// ISA-L inflates: a filter type that does not exist in its last rows and a body cut
// short fail there as in a small picture, and a decoder dropped halfway stops.
TEST(PngFailures, LargePicturesFailWhileTheirRowsAreTakenOnAThread) {
  PngRecipe r;
  r.width = 1200;
  r.height = 1000;  // 4.8 MB of image data
  r.colourType = 6;
  r.samples.resize(size_t{r.width} * r.height * 4);
  std::mt19937 rng(5);
  for (size_t i = 0; i < r.samples.size(); ++i)
    r.samples[i] = static_cast<uint16_t>((i / 4 % r.width + i / 4 / r.width + rng() % 4) & 0xFF);
  r.idatSize = 65536;
  const std::vector<uint8_t> png = WritePng(r);
  const std::vector<size_t> pieces(png.size() / 16384 + 1, 16384);
  const auto good = DecodeStream(png, platform::codec::PngInflate::kIsal, pieces);
  ASSERT_TRUE(good);
  const auto reference = DecodeWhole(png, {});
  ASSERT_TRUE(reference);
  EXPECT_TRUE(SamePixels(good->pixels, reference->pixels));

  std::vector<uint8_t> raw = FilteredImageData(r);
  raw[(size_t{r.width} * 4 + 1) * 990] = 7;
  const std::vector<uint8_t> badFilter = WithStream(r, ZlibCompress(raw));
  const std::vector<uint8_t> cut(png.begin(), png.begin() + png.size() / 2);
  for (const auto& [name, body] : {std::pair{"filter type 7", &badFilter}, {"cut short", &cut}}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(DecodeStream(*body, platform::codec::PngInflate::kIsal, pieces));
    EXPECT_FALSE(DecodeWhole(*body));
  }

  auto dropped = platform::codec::MakePngStreamDecoder({}, platform::codec::PngInflate::kIsal);
  EXPECT_TRUE(dropped->Feed(std::span(png).first(png.size() / 2)));
  dropped.reset();
}

// The stream decoder with libdeflate keeps the image data while it fits in what the
// rows can take and streams it through zlib past that; without ISA-L its default engine
// does the same for rows staged in the target, and streams other rows (interlaced here)
// from the first byte, as zlib inflates them either way. The path is chosen by the data
// alone: a broken stream is told at the end of the image data when it was kept, however
// slowly it came, and as it arrives when it is streamed.
TEST(PngFailures, StreamDecoderKeepsOrStreamsImageDataByTheData) {
  using platform::codec::PngInflate;
  struct Case {
    const char* name;
    bool interlaced;
    bool pastTheRows;  // image data far longer than the rows could take
    bool keptByLibdeflate, keptByDefault;
  };
  const Case cases[] = {{"within what the rows can take", false, false, true, true},
                        {"far past what the rows can take", false, true, false, false},
                        {"interlaced, within what the rows can take", true, false, true, false}};
  for (const Case& c : cases) {
    PngRecipe r = Base();
    r.interlaced = c.interlaced;
    std::vector<uint8_t> raw = FilteredImageData(r);
    std::mt19937 rng(11);
    if (c.pastTheRows)
      for (int i = 0; i < 20000; ++i) raw.push_back(static_cast<uint8_t>(rng()));
    std::vector<uint8_t> zlib = ZlibCompress(raw, c.pastTheRows ? 0 : 6);
    zlib[2] = 0x07;  // the first block of the reserved type 3
    const std::vector<uint8_t> png = WithStream(r, zlib);
    const size_t imageData = static_cast<size_t>(
        std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1) -
        png.begin() + 4);
    const size_t end = png.size() - 12;  // where IEND starts, after the last image data
    std::vector<std::pair<PngInflate, bool>> engines = {{PngInflate::kAtEnd, c.keptByLibdeflate}};
    if (!platform::codec::PngHasIsal()) engines.push_back({PngInflate::kAuto, c.keptByDefault});
    for (const auto& [inflate, kept] : engines) {
      SCOPED_TRACE(testing::Message()
                   << c.name
                   << (inflate == PngInflate::kAuto ? ", the default engine" : ", libdeflate"));
      auto decoder = platform::codec::MakePngStreamDecoder({}, inflate);
      // The image data in small pieces with a stall after the first, as on a slow link:
      // the path taken must not change with the pace.
      ASSERT_TRUE(decoder->Feed(std::span(png).first(imageData)));
      bool told = false;
      for (size_t at = imageData; at < end && !told; at += 64) {
        told = !decoder->Feed(std::span(png).subspan(at, std::min<size_t>(64, end - at)));
        if (at == imageData) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      EXPECT_EQ(told, !kept) << "told before the image data ended";
      if (!told) {
        EXPECT_FALSE(decoder->Feed(std::span(png).subspan(end)));  // IEND ends the image data
      }
      EXPECT_FALSE(decoder->Finish());
    }
  }
}

}  // namespace
