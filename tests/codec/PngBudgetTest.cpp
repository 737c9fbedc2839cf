// The PNG unit's memory against the picture's limit (every buffer counted, not the
// pixels alone), and its stop when the load is given up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HangGuard.h"
#include "HostilePictures.h"
#include "PngTestCases.h"
#include "PngWriter.h"
#include "platform/codec/PixelLimit.h"
#include "platform/codec/png/PngDecoder.h"

namespace {

using namespace codec_test;
using platform::codec::DecodeOptions;
using platform::codec::PixelBufferBytes;
using platform::codec::PngFormatDecoder;
using platform::codec::PngInflate;

constexpr PngInflate kEngines[] = {PngInflate::kAuto, PngInflate::kIsal, PngInflate::kStream,
                                   PngInflate::kAtEnd};

// Every decoder the unit has: whole bodies with each engine, and streams fed in pieces.
std::vector<std::pair<std::string, std::function<bool(const DecodeOptions&)>>> EveryDecoder(
    const std::vector<uint8_t>& body) {
  std::vector<std::pair<std::string, std::function<bool(const DecodeOptions&)>>> ways;
  for (PngInflate e : kEngines) {
    const std::string n = std::to_string(static_cast<int>(e));
    ways.push_back({"whole " + n, [&body, e](const DecodeOptions& o) {
                      return PngFormatDecoder(e).Decode(body, o).has_value();
                    }});
    ways.push_back({"stream " + n, [&body, e](const DecodeOptions& o) {
                      return DecodeStream(body, e, {100, 1000, 7}, o).has_value();
                    }});
  }
  return ways;
}

TEST(PngBudget, PicturesWhoseRowsPassTheLimitAreRefused) {
  // At the default limit of 1 GiB: 2^28 x 1 RGBA pixels of 16 bits are exactly 1 GiB,
  // but each scanline is 2 GiB. They fail at once, without the rows.
  HangGuard guard(std::chrono::seconds(20));
  for (bool interlaced : {false, true}) {
    const std::vector<uint8_t> body = WidePng16(uint32_t{1} << 28, interlaced);
    for (const auto& [name, decode] : EveryDecoder(body)) {
      guard.Arm(name + (interlaced ? " interlaced" : ""));
      EXPECT_FALSE(decode({})) << name;
      guard.Disarm();
    }
  }
  // The same shape whole and small enough to decode: refused with room for its pixels
  // but not for its two rows, decoded with room for both.
  PngRecipe wide;
  wide.width = 1 << 15;
  wide.depth = 16;
  FillRandom(wide, 3);
  const std::vector<uint8_t> body = WritePng(wide);
  const uint64_t pixels = PixelBufferBytes(wide.width, 1);
  const uint64_t rows = 2 * uint64_t{wide.width} * 8;
  DecodeOptions tight, roomy;
  tight.maxPixelBytes = static_cast<int64_t>(pixels + rows / 2);
  roomy.maxPixelBytes = static_cast<int64_t>(pixels + rows + (1 << 20));
  for (const auto& [name, decode] : EveryDecoder(body)) {
    EXPECT_FALSE(decode(tight)) << name;
    EXPECT_TRUE(decode(roomy)) << name;
  }
}

// The least limit under which the body decodes, found by halving.
int64_t LeastLimit(const std::function<bool(const DecodeOptions&)>& decode) {
  int64_t refused = 0, decoded = int64_t{1} << 32;
  DecodeOptions o;
  o.maxPixelBytes = decoded;
  if (!decode(o)) return -1;
  while (decoded - refused > 1) {
    o.maxPixelBytes = refused + (decoded - refused) / 2;
    (decode(o) ? decoded : refused) = o.maxPixelBytes;
  }
  return decoded;
}

TEST(PngBudget, TheLeastLimitIsThePixelsWithTheirWorkingMemory) {
  struct Case {
    const char* name;
    uint32_t w, h;
    uint8_t depth, type;
    bool interlaced;
    int earlyTurn = 1, lateTurn = 1;  // eXIf before or after the image data
  };
  const Case cases[] = {
      {"RGBA staged in the target", 300, 200, 8, 6, false},
      {"RGB 16-bit, rows apart", 300, 200, 16, 2, false},
      {"interlaced", 300, 200, 8, 6, true},
      {"palette of 4 bits", 301, 199, 4, 3, false},
      {"grey turned by an early eXIf", 300, 200, 8, 0, false, 6},
      {"RGBA turned by a late eXIf", 300, 200, 8, 6, false, 1, 6},
      {"a wide 16-bit RGBA picture", 20000, 2, 16, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PngRecipe r;
    r.width = c.w;
    r.height = c.h;
    r.depth = c.depth;
    r.colourType = c.type;
    r.interlaced = c.interlaced;
    if (c.type == 3) r.palette.assign(16 * 3, 0x80);
    FillRandom(r, 11, c.type == 3 ? 16 : 0);
    if (c.earlyTurn != 1) r.exif = ExifWithOrientation(c.earlyTurn, true);
    std::vector<PngChunk> chunks = Chunks(r);
    if (c.lateTurn != 1) chunks.insert(chunks.end() - 1, {"eXIf", ExifWithOrientation(6, false)});
    const std::vector<uint8_t> body = Assemble(chunks);

    const uint64_t pixels = PixelBufferBytes(c.w, c.h);
    const uint64_t rowBytes = (uint64_t{c.w} * c.depth * Channels(c.type) + 7) / 8;
    const uint64_t turned = c.lateTurn != 1 ? pixels : 0;
    // At least the pixels with the two rows, or with a late turn's copy (made once the
    // rows are gone); at most the pixels, the copy and the rows with the staging room,
    // a converted row and the inflaters' state besides.
    const uint64_t least = pixels + std::max(turned, 2 * rowBytes);
    const uint64_t most = (pixels + turned) * 11 / 10 + 2 * (rowBytes + 80) + c.w * 4 + (512 << 10);
    for (const auto& [name, decode] : EveryDecoder(body)) {
      const int64_t limit = LeastLimit(decode);
      EXPECT_GE(limit, static_cast<int64_t>(least)) << name;
      EXPECT_LE(limit, static_cast<int64_t>(most)) << name;
    }
  }
}

// A picture that takes a while to decode (a few hundred ms here, more under the
// sanitizers): 6000 x 6000 RGB, rows of zeros.
const std::vector<uint8_t>& LargePng() {
  static const std::vector<uint8_t> body = [] {
    PngRecipe r;
    r.width = r.height = 6000;
    r.colourType = 2;
    std::vector<uint8_t> raw(size_t{r.height} * (r.width * 3 + 1), 0);
    return Assemble(ChunksWithStream(r, ZlibCompress(raw, 1)));
  }();
  return body;
}

TEST(PngCancel, AFlagSetBeforeFinishFailsItAndFeedStops) {
  PngRecipe r;
  r.width = 64;
  r.height = 48;
  FillRandom(r, 5);
  const std::vector<uint8_t> body = WritePng(r);
  for (PngInflate e : kEngines) {
    SCOPED_TRACE(static_cast<int>(e));
    std::atomic<bool> cancelled{false};
    DecodeOptions o;
    o.cancelled = &cancelled;
    // Without the flag the body decodes; the flag set after the body, before Finish,
    // fails Finish.
    auto clean = platform::codec::MakePngStreamDecoder(o, e);
    ASSERT_TRUE(clean->Feed(body));
    EXPECT_TRUE(clean->Finish());
    auto stopped = platform::codec::MakePngStreamDecoder(o, e);
    ASSERT_TRUE(stopped->Feed(body));
    cancelled = true;
    EXPECT_FALSE(stopped->Finish());
    // Set before a piece, Feed says no more; the whole-body decoder fails too.
    auto fed = platform::codec::MakePngStreamDecoder(o, e);
    EXPECT_FALSE(fed->Feed(body));
    EXPECT_FALSE(PngFormatDecoder(e).Decode(body, o));
  }
}

TEST(PngCancel, AFlagSetDuringALargeDecodeStopsIt) {
  const std::vector<uint8_t>& body = LargePng();
  struct Way {
    const char* name;
    std::function<bool(const DecodeOptions&)> decode;
  };
  const Way ways[] = {
      {"whole, default engine",
       [&](const DecodeOptions& o) { return PngFormatDecoder().Decode(body, o).has_value(); }},
      {"whole, libdeflate",
       [&](const DecodeOptions& o) {
         return PngFormatDecoder(PngInflate::kAtEnd).Decode(body, o).has_value();
       }},
      {"stream, zlib",
       [&](const DecodeOptions& o) {
         return DecodeStream(body, PngInflate::kStream, {1 << 16}, o).has_value();
       }},
      {"stream, ISA-L",
       [&](const DecodeOptions& o) {
         return DecodeStream(body, PngInflate::kIsal, {1 << 16}, o).has_value();
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    std::atomic<bool> cancelled{false};
    DecodeOptions o;
    o.cancelled = &cancelled;
    ASSERT_TRUE(w.decode(o));  // the flag left alone: it decodes
    std::atomic<bool> done{false};
    std::atomic<bool> setBeforeDone{false};
    std::thread timer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      cancelled = true;
      setBeforeDone = !done;
    });
    const bool decoded = w.decode(o);
    done = true;
    timer.join();
    ASSERT_TRUE(setBeforeDone) << "the decode ended before the flag was set";
    EXPECT_FALSE(decoded);
  }
}

}  // namespace
