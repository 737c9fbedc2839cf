#include "platform/codec/qt/QtReaderFormat.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ColorReference.h"
#include "TestPictures.h"
#include "platform/codec/Formats.h"

namespace codec_test {
namespace {

using platform::codec::DecodeOptions;
using platform::codec::PixelBuffer;
using platform::codec::QtReaderFormat;

constexpr int kWidth = 37, kHeight = 23;

// The test pattern as a PNG in the work folder, written once per program.
const std::string& PatternPng(bool alpha) {
  static const std::string opaque = WritePng(Pattern(kWidth, kHeight, false), "qt_rgb").filename();
  static const std::string transparent =
      WritePng(Pattern(kWidth, kHeight, true), "qt_alpha").filename();
  return alpha ? transparent : opaque;
}

struct Case {
  const char* name;
  const char* settings;  // ImageMagick's settings and coder prefix for the file
  const char* file;
  bool alpha;
  int tolerance;  // lossy and palette formats are near, not equal
};

// Test names and failure messages show the case's name.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class QtReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(QtReaderTest, DecodesToItsSizeAndPixelsOverTheBackground) {
  const Case& c = GetParam();
  const Bytes body = Encode("convert " + PatternPng(c.alpha) + " " + c.settings + c.file, c.file);
  const QtReaderFormat qt;
  const platform::codec::FormatRow* row = platform::codec::FindFormatRow(body);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->unit, platform::codec::DecoderUnit::kQtReaders);
  const SourcePicture source = Pattern(kWidth, kHeight, c.alpha);

  const auto picture = qt.Decode(body, {});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->frames, 1u);
  EXPECT_LE(MaxChannelError(picture->pixels, source), c.tolerance);

  DecodeOptions over;
  over.background = 0x3366CC;
  const auto composited = qt.Decode(body, over);
  ASSERT_TRUE(composited);
  EXPECT_LE(MaxChannelError(composited->pixels, source, over.background), c.tolerance + 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, QtReaderTest,
                         ::testing::Values(  // 256 colours at most: a palette's steps
                             Case{"gif", "", "q.gif", false, 80},
                             Case{"bmp", "BMP3:", "q.bmp", false, 0},
                             Case{"tiff", "-compress lzw ", "q.tiff", true, 0},
                             // Qt premultiplies this one, rounding its own way
                             Case{"ico", "", "q.ico", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Grey pixels reach Qt's converters, which take a few rows at a time: a picture of
// several strips, the last one short, comes out whole and in order.
TEST(QtReaderFormatTest, FormsWithoutAFastPathAreConvertedStripByStrip) {
  const SourcePicture grey = Generate(19, 150, [](int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>((x * 11 + y) & 0xFF) * 0x010101u;
  });
  const std::string png = WritePng(grey, "strips").filename();
  const Bytes body = Encode("convert " + png + " PGM:strips.pgm", "strips.pgm");
  const auto picture = QtReaderFormat().Decode(body, {});
  ASSERT_TRUE(picture);
  EXPECT_EQ(MaxChannelError(picture->pixels, grey), 0);
}

TEST(QtReaderFormatTest, FramesAreAnAnimationsFramesOrAFilesPages) {
  const Bytes gif = Encode(
      "convert -delay 10 -loop 0 -size 16x16 xc:red xc:lime xc:blue +repage anim.gif", "anim.gif");
  const Bytes tiff =
      Encode("convert -size 20x10 xc:red -size 30x15 xc:blue pages.tiff", "pages.tiff");
  const auto animation = QtReaderFormat().Decode(gif, {});
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->frames, 3u);
  EXPECT_EQ(animation->pixels.Row(8)[8], 0xFFFF0000u);  // the first frame
  const auto pages = QtReaderFormat().Decode(tiff, {});
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->frames, 2u);
  EXPECT_EQ(pages->pixels.Width(), 20);  // the first page
  EXPECT_EQ(pages->pixels.Row(5)[10], 0xFFFF0000u);
}

TEST(QtReaderFormatTest, JpegIsTurnedAsItsExifOrientationSays) {
  // Blue with a red block in the stored top-left corner; orientation 6 turns the
  // stored picture 90 degrees clockwise, which puts the block top right.
  const SourcePicture marked = Generate(
      kWidth, kHeight, [](int x, int y) { return x < 12 && y < 8 ? 0xFFFF0000u : 0xFF0000FFu; });
  const std::string png = WritePng(marked, "marked").filename();
  const Bytes body = Encode("convert " + png +
                                " -quality 95 marked.jpg && "
                                "exiftool -q -overwrite_original -n -Orientation=6 marked.jpg",
                            "marked.jpg");
  const auto picture = QtReaderFormat().Decode(body, {});
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->pixels.Width(), kHeight);
  ASSERT_EQ(picture->pixels.Height(), kWidth);
  const SourcePicture shown = Oriented(marked, 6);
  for (const auto& [x, y] : {std::pair{kHeight - 2, 2}, std::pair{kHeight - 6, 10}, std::pair{1, 1},
                             std::pair{1, kWidth - 2}, std::pair{kHeight - 2, kWidth - 2}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_LE(ChannelError(picture->pixels.Row(y)[x], shown.At(x, y), std::nullopt), 40);
  }
  EXPECT_EQ(shown.At(kHeight - 2, 2), 0xFFFF0000u);  // the block is where it should be
}

// A TIFF's profile, as Qt reads it, shows in the display's colours: within a CIEDE2000 of
// 1 on average and 3 at the 99th percentile of Little CMS's own transform of the same
// pixels without it.
TEST(QtReaderFormatTest, ATiffsProfileShowsInTheDisplaysColours) {
  const std::string png = WritePng(Pattern(kWidth, kHeight, false), "tiff_icc").filename();
  const std::string profile = WriteProfile("prophoto");
  const Bytes tagged =
      Encode("convert " + png + " -profile " + profile + " tagged.tif", "tagged.tif");
  const Bytes plain = Encode("convert " + png + " plain.tif", "plain.tif");
  const auto got = QtReaderFormat().Decode(tagged, {});
  const auto raw = QtReaderFormat().Decode(plain, {});
  ASSERT_TRUE(got && raw);
  const PixelBuffer want = LcmsTransform(raw->pixels, ProfileBytes("prophoto"));
  const DeltaE e = DeltaE2000(got->pixels, want);
  EXPECT_LE(e.mean, 1.0) << e.mean;
  EXPECT_LE(e.p99, 3.0) << e.p99;
  EXPECT_GT(DeltaE2000(raw->pixels, want).mean, 1.0) << "the profile changes nothing";
}

TEST(QtReaderFormatTest, PngIsNotTakenButTheReferenceDecodesIt) {
  const Bytes png = ReadBytes(WorkDir() / PatternPng(true));
  const QtReaderFormat qt;
  EXPECT_FALSE(qt.Decode(png, {}));
  const auto reference = QtReaderFormat::DecodeAnyFormat(png, {});
  ASSERT_TRUE(reference);
  EXPECT_EQ(MaxChannelError(reference->pixels, Pattern(kWidth, kHeight, true)), 0);
}

TEST(QtReaderFormatTest, BrokenBodiesGiveNothing) {
  const Bytes jpeg = Encode("convert " + PatternPng(false) + " broken.jpg", "broken.jpg");
  const Bytes gif = Encode("convert " + PatternPng(false) + " broken.gif", "broken.gif");
  const std::string html = "<!DOCTYPE html><html><body>Not found</body></html>";
  const std::vector<Bytes> bodies = {
      {},
      Bytes(html.begin(), html.end()),
      Bytes(jpeg.begin(), jpeg.begin() + 20),  // inside the header
      Bytes(gif.begin(), gif.begin() + 13),    // the screen descriptor, no image
      Bytes{'B', 'M', 0x10, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0},
  };
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_FALSE(QtReaderFormat().Decode(bodies[i], {})) << "body " << i;
}

TEST(QtReaderFormatTest, AllocationLimitRefusesFromTheHeader) {
  for (const char* file : {"limit.jpg", "limit.gif", "limit.webp"}) {
    SCOPED_TRACE(file);
    const Bytes body = Encode("convert " + PatternPng(false) + " " + file, file);
    DecodeOptions options;
    options.maxPixelBytes = kWidth * kHeight * 4 - 1;
    EXPECT_FALSE(QtReaderFormat().Decode(body, options));
    // With room for Qt's image and the copy besides the pixels (limits that count
    // what each reader takes: FormatBudgetTest).
    options.maxPixelBytes = kWidth * kHeight * 4 * 3 + (64 << 10);
    EXPECT_TRUE(QtReaderFormat().Decode(body, options));
  }
  // Qt's own limit, which the unit sets, stays above what any header check allows.
  EXPECT_GE(QImageReader::allocationLimit(), 1);
}

// An ICNS file of plain PNG icons, each a tag and its side: ImageMagick writes no ICNS.
Bytes Icns(const std::vector<std::pair<std::string, int>>& icons = {{"ic07", 128}}) {
  auto be32 = [](Bytes& out, uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  Bytes entries;
  for (const auto& [tag, side] : icons) {
    const std::string file = "icon" + std::to_string(side) + ".png";
    const Bytes png = Encode(
        "convert -size " + std::to_string(side) + "x" + std::to_string(side) + " xc:orange " + file,
        file);
    entries.insert(entries.end(), tag.begin(), tag.end());
    be32(entries, static_cast<uint32_t>(8 + png.size()));
    entries.insert(entries.end(), png.begin(), png.end());
  }
  Bytes icns = {'i', 'c', 'n', 's'};
  be32(icns, static_cast<uint32_t>(8 + entries.size()));
  icns.insert(icns.end(), entries.begin(), entries.end());
  return icns;
}

// Where the table says the Qt unit counts a format's frames, a file of two images
// decodes with 2 of them; where it says not, with 1.
TEST(QtReaderFormatTest, FramesAreCountedForTheRowsThatSaySo) {
  QtReaderFormat::Register();
  const Bytes ico = Encode("convert -size 16x16 xc:red -size 32x32 xc:blue two.ico", "two.ico");
  Bytes cur = ico;
  cur[2] = 2;  // the same directory as a cursor's
  const struct {
    const char* row;
    Bytes body;
  } cases[] = {
      {"GIF", Encode("convert -delay 10 -size 16x16 xc:red xc:blue two.gif", "two.gif")},
      {"TIFF", Encode("convert -size 16x16 xc:red xc:blue two.tiff", "two.tiff")},
      {"WebP", Encode("convert -delay 10 -size 16x16 xc:red xc:blue two.webp", "two.webp")},
      {"ICO", ico},
      {"CUR", cur},
      {"ICNS", Icns({{"icp4", 16}, {"icp5", 32}})},
      {"MNG", Encode("convert -delay 10 -size 16x16 xc:red xc:blue two.mng", "two.mng")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const platform::codec::FormatMatch match = platform::codec::FindFormat(c.body);
    ASSERT_NE(match.row, nullptr);
    ASSERT_EQ(match.row->name, c.row);
    const auto picture = platform::codec::DecodeWhole(c.body, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frames, (match.row->abilities & platform::codec::kFrames) ? 2u : 1u);
  }
}

// The MIME types this machine's Qt plug-ins read (PNG aside) are exactly the ones with
// a sample here, and every sample is taken by the Qt unit through the registry, from
// a row of the table that lists its MIME type.
TEST(QtReaderFormatTest, EveryMimeTypeQtReadsDecodesThroughTheRegistry) {
  struct Sample {
    const char* mime;
    const char* output;  // ImageMagick's output for the pattern; empty: made here
    int width;
  };
  const Sample samples[] = {
      {"image/bmp", "BMP3:s.bmp", kWidth},
      {"image/gif", "s.gif", kWidth},
      {"image/jpeg", "s.jpg", kWidth},
      {"image/tiff", "s.tiff", kWidth},
      {"image/vnd.microsoft.icon", "s.ico", kWidth},
      {"image/vnd.wap.wbmp", "WBMP:s.wbmp", kWidth},
      {"image/webp", "s.webp", kWidth},
      {"image/x-icns", "", 128},
      {"image/x-mng", "s.mng", kWidth},
      {"image/x-portable-bitmap", "PBM:s.pbm", kWidth},
      {"image/x-portable-graymap", "PGM:s.pgm", kWidth},
      {"image/x-portable-pixmap", "PPM:s.ppm", kWidth},
      {"image/x-tga", "-type TrueColor TGA:s.tga", kWidth},
      {"image/x-xbitmap", "XBM:s.xbm", kWidth},
      {"image/x-xpixmap", "XPM:s.xpm", kWidth},
  };
  std::set<std::string> qtReads, sampled;
  for (const QByteArray& mime : QImageReader::supportedMimeTypes())
    if (mime != "image/png") qtReads.insert(mime.toStdString());
  for (const Sample& s : samples) sampled.insert(s.mime);
  EXPECT_EQ(qtReads, sampled);

  QtReaderFormat::Register();
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.mime);
    const char* colon = std::strchr(s.output, ':');
    Bytes body = *s.output ? Encode("convert " + PatternPng(false) + " " + s.output,
                                    colon ? colon + 1 : s.output)
                           : Icns();
    const platform::codec::FormatMatch match = platform::codec::FindFormat(body);
    ASSERT_NE(match.row, nullptr);
    const auto types = platform::codec::Words(match.row->mimeTypes);
    EXPECT_NE(std::find(types.begin(), types.end(), s.mime), types.end()) << match.row->name;
    // Qt reads JPEG, WebP and TGA too, but their rows name units of their own.
    if (match.row->unit == platform::codec::DecoderUnit::kQtReaders)
      EXPECT_NE(dynamic_cast<const QtReaderFormat*>(match.unit), nullptr);
    else
      EXPECT_TRUE(std::string(s.mime) == "image/jpeg" || std::string(s.mime) == "image/webp" ||
                  std::string(s.mime) == "image/x-tga")
          << s.mime;
    const auto picture = platform::codec::DecodeWhole(body, {});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels.Width(), s.width);
  }
}

}  // namespace
}  // namespace codec_test
