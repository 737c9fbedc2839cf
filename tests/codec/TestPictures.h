#pragma once
// Pictures for the format unit tests, encoded at test time with Debian's encoders
// (ImageMagick, avifenc, heif-enc, cjxl, exiftool) into a folder of this test
// program's own; nothing is kept in the tree.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/codec/Decoder.h"
#include "platform/codec/PixelBuffer.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

// Straight (not premultiplied) 0xAARRGGBB pixels, rows top to bottom.
struct SourcePicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

SourcePicture Generate(int width, int height, const std::function<uint32_t(int, int)>& pixel);
// Colour gradients and a diagonal pattern, so that no turn or mirror maps it onto
// itself; with `alpha`, fully transparent columns on the left, opaque ones on the
// right and every alpha value in between.
SourcePicture Pattern(int width, int height, bool alpha);
// The picture as shown when its EXIF orientation is 6 (turned 90 degrees clockwise)
// or 8 (90 degrees anticlockwise).
SourcePicture Oriented(const SourcePicture& picture, int orientation);

// This program's folder for the files it writes; removed when the program ends.
const std::filesystem::path& WorkDir();
// Runs a shell command in WorkDir(); on failure adds a test failure with its output.
bool RunCommand(const std::string& command);
Bytes ReadBytes(const std::filesystem::path& path);
// Written through a PAM file and ImageMagick: `name`.png, RGBA when the picture has
// any alpha below 255, else RGB; 16 bits a sample when `sixteenBits`.
std::filesystem::path WritePng(const SourcePicture& picture, const std::string& name,
                               bool sixteenBits = false);
// A PAM file of 8-bit RGB_ALPHA or RGB samples (as ImageMagick writes them) as straight
// words; an empty picture for anything else.
SourcePicture ReadPam(const Bytes& file);
// `command` with {in} and {out} (once each) standing for `in` and `out`.
std::string Fill(std::string command, const std::string& in, const std::string& out);
// Runs `command` (which writes WorkDir()/`output`) and reads the file it wrote; empty,
// with a test failure, when the command fails.
Bytes Encode(const std::string& command, const std::string& output);

// Checks a lossless decode of `source` by `unit`: its sides, one frame, its pixels
// premultiplied within `tolerance`, and over a background within one more (where clear,
// the background alone).
void ExpectLosslessDecode(const platform::codec::FormatDecoder& unit, const Bytes& file,
                          const SourcePicture& source, int tolerance);

// The largest difference of one channel between a decoded word and the source pixel
// as it should come out: premultiplied, or over `background` when one is given.
int ChannelError(uint32_t decoded, uint32_t straight, std::optional<uint32_t> background);
// The largest ChannelError over the whole picture; INT32_MAX when the sizes differ.
int MaxChannelError(const platform::codec::PixelBuffer& decoded, const SourcePicture& expected,
                    std::optional<uint32_t> background = std::nullopt);

}  // namespace codec_test
