#include "platform/codec/Formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestPictures.h"
#include "platform/codec/HeifFormat.h"
#include "platform/codec/JxlFormat.h"
#include "platform/codec/LazyFormat.h"
#include "platform/codec/qt/QtReaderFormat.h"

namespace codec_test {
namespace {

using namespace platform::codec;

bool LooksLikeHeifForTest(std::span<const uint8_t> head) {
  return HeifFormat().Recognises(head);
}

// A unit registered at start-up that claims "TEST" bodies and, as a unit from another
// library might, AVIF ones too; it remembers the longest head it was shown.
class ClaimingFormat final : public FormatDecoder {
 public:
  bool Recognises(std::span<const uint8_t> head) const override {
    longestHead = std::max(longestHead.load(), head.size());
    return (head.size() >= 4 && std::memcmp(head.data(), "TEST", 4) == 0) ||
           HeifFormat().Recognises(head);
  }
  std::optional<Picture> Decode(std::span<const uint8_t>, const DecodeOptions&) const override {
    Picture picture;
    picture.pixels = PixelBuffer::Allocate(1, 1);
    picture.frames = 7;
    return picture;
  }
  mutable std::atomic<size_t> longestHead{0};
};

TEST(FormatsTest, EachBodyGoesToTheUnitThatRecognisesItBuiltInUnitsFirst) {
  static const ClaimingFormat claiming;
  RegisterFormat(claiming);
  RegisterFormat(claiming);
  QtReaderFormat::Register();
  const auto all = RegisteredFormats();
  EXPECT_EQ(std::count(all.begin(), all.end(), &claiming), 1);

  WritePng(Pattern(37, 23, true), "registry");
  const Bytes avif = Encode("avifenc registry.png r.avif", "r.avif");
  const Bytes jxl = Encode("cjxl registry.png r.jxl", "r.jxl");
  const Bytes jpeg = Encode("convert registry.png r.jpg", "r.jpg");
  const Bytes png = ReadBytes(WorkDir() / "registry.png");
  Bytes test = {'T', 'E', 'S', 'T'};
  test.resize(1000, 0);

  // The built-in units (AVIF and JPEG XL stand in modules loaded for their first
  // picture, so they are known here by their order), then the registered ones.
  ASSERT_GE(all.size(), 5u);
  EXPECT_EQ(FindFormat(png), all[0]);
  EXPECT_EQ(FindFormat(avif), all[1]);
  EXPECT_EQ(FindFormat(jxl), all[2]);
  EXPECT_NE(dynamic_cast<const QtReaderFormat*>(FindFormat(jpeg)), nullptr);
  EXPECT_EQ(FindFormat(test), &claiming);
  EXPECT_LE(claiming.longestHead.load(), kSniffBytes);

  for (const Bytes* body : {&png, &avif, &jxl, &jpeg}) {
    const auto picture = DecodeWhole(*body, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels.Width(), 37);
    EXPECT_EQ(picture->frames, 1u);
  }
  EXPECT_EQ(DecodeWhole(test, {})->frames, 7u);
  const std::string text = "plain text, no picture";
  EXPECT_FALSE(
      DecodeWhole(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), {}));
  EXPECT_FALSE(DecodeWhole({}, {}));
}

// A unit whose module is missing knows its bodies still, and decodes none of them.
TEST(FormatsTest, AUnitWhoseModuleIsMissingDecodesNothing) {
  WritePng(Pattern(5, 4, false), "missing");
  const Bytes avif = Encode("avifenc missing.png m.avif", "m.avif");
  const LazyFormat absent("no-such-part", &LooksLikeHeifForTest);
  EXPECT_TRUE(absent.Recognises(avif));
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
