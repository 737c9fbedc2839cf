#include "TestPictures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace codec_test {

namespace fs = std::filesystem;

SourcePicture Generate(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
  SourcePicture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels[static_cast<size_t>(y) * width + x] = pixel(x, y);
  return p;
}

SourcePicture Pattern(int width, int height, bool alpha) {
  return Generate(width, height, [=](int x, int y) {
    const uint32_t r = static_cast<uint32_t>(x * 255 / std::max(1, width - 1));
    const uint32_t g = static_cast<uint32_t>(y * 255 / std::max(1, height - 1));
    const uint32_t b = static_cast<uint32_t>((x * 3 + y * 7) * 5) & 0xFF;
    uint32_t a = 255;
    if (alpha) {
      if (x < 3)
        a = 0;
      else if (x < width - 3)
        a = static_cast<uint32_t>(x * 97 + y * 31) & 0xFF;
    }
    return a << 24 | r << 16 | g << 8 | b;
  });
}

SourcePicture Oriented(const SourcePicture& p, int orientation) {
  return Generate(p.height, p.width, [&](int x, int y) {
    return orientation == 6 ? p.At(y, p.height - 1 - x) : p.At(p.width - 1 - y, x);
  });
}

namespace {

// Made on first use, removed by a static object's destructor at exit.
struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "format-tests-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

}  // namespace

const fs::path& WorkDir() {
  static const Folder folder;
  return folder.path;
}

bool RunCommand(const std::string& command) {
  const fs::path log = WorkDir() / "command.log";
  const std::string line =
      "cd '" + WorkDir().string() + "' && (" + command + ") >'" + log.string() + "' 2>&1";
  if (std::system(line.c_str()) == 0) return true;
  std::ifstream in(log);
  std::stringstream output;
  output << in.rdbuf();
  ADD_FAILURE() << "failed: " << command << "\n" << output.str();
  return false;
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path WritePng(const SourcePicture& p, const std::string& name, bool sixteenBits) {
  const bool alpha =
      std::any_of(p.pixels.begin(), p.pixels.end(), [](uint32_t px) { return (px >> 24) != 255; });
  const fs::path pam = WorkDir() / (name + ".pam");
  {
    std::ofstream out(pam, std::ios::binary);
    out << "P7\nWIDTH " << p.width << "\nHEIGHT " << p.height << "\nDEPTH " << (alpha ? 4 : 3)
        << "\nMAXVAL 255\nTUPLTYPE " << (alpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
    for (uint32_t px : p.pixels) {
      const char rgba[4] = {static_cast<char>(px >> 16), static_cast<char>(px >> 8),
                            static_cast<char>(px), static_cast<char>(px >> 24)};
      out.write(rgba, alpha ? 4 : 3);
    }
  }
  const std::string png = name + ".png";
  const std::string kind = sixteenBits ? (alpha ? "PNG64" : "PNG48") : (alpha ? "PNG32" : "PNG24");
  RunCommand("convert '" + pam.string() + "' -depth " + (sixteenBits ? "16" : "8") + " " + kind +
             ":" + png);
  return WorkDir() / png;
}

SourcePicture ReadPam(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  const size_t end = text.find("ENDHDR\n");
  if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) return {};
  auto field = [&](const char* name) {
    const size_t at = text.find(name);
    return at < end ? std::stoi(text.substr(at + std::strlen(name))) : 0;
  };
  const int width = field("WIDTH "), height = field("HEIGHT "), depth = field("DEPTH ");
  if ((depth != 3 && depth != 4) || field("MAXVAL ") != 255 || width <= 0 || height <= 0 ||
      file.size() - (end + 7) != static_cast<size_t>(width) * height * depth)
    return {};
  const uint8_t* p = file.data() + end + 7;
  return Generate(width, height, [&](int x, int y) {
    const uint8_t* px = p + (static_cast<size_t>(y) * width + x) * depth;
    const uint32_t a = depth == 4 ? px[3] : 255;
    return a << 24 | uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
  });
}

std::string Fill(std::string command, const std::string& in, const std::string& out) {
  command.replace(command.find("{in}"), 4, in);
  command.replace(command.find("{out}"), 5, out);
  return command;
}

Bytes Encode(const std::string& command, const std::string& output) {
  if (!RunCommand(command)) return {};
  Bytes bytes = ReadBytes(WorkDir() / output);
  if (bytes.empty()) ADD_FAILURE() << command << " wrote nothing to " << output;
  return bytes;
}

void ExpectLosslessDecode(const platform::codec::FormatDecoder& unit, const Bytes& file,
                          const SourcePicture& source, int tolerance) {
  const auto picture = unit.Decode(file, {});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels.Width(), source.width);
  EXPECT_EQ(picture->pixels.Height(), source.height);
  EXPECT_EQ(picture->frames, 1u);
  EXPECT_LE(MaxChannelError(picture->pixels, source), tolerance);

  platform::codec::DecodeOptions over;
  over.background = 0x3366CC;
  const auto composited = unit.Decode(file, over);
  ASSERT_TRUE(composited);
  EXPECT_LE(MaxChannelError(composited->pixels, source, over.background), tolerance + 1);
  if (source.At(0, 5) >> 24 == 0) {
    // Fully transparent on the left: the background alone; opaque on the right.
    EXPECT_EQ(composited->pixels.Row(5)[0], 0xFF3366CCu);
    EXPECT_EQ(composited->pixels.Row(source.height - 1)[1], 0xFF3366CCu);
    EXPECT_LE(ChannelError(composited->pixels.Row(9)[source.width - 1],
                           source.At(source.width - 1, 9), std::nullopt),
              tolerance);
  }
}

int ChannelError(uint32_t decoded, uint32_t straight, std::optional<uint32_t> background) {
  const double a = (straight >> 24) / 255.0;
  int worst = 0;
  for (int shift : {16, 8, 0}) {
    const double c = (straight >> shift) & 0xFF;
    const double under = background ? ((*background >> shift) & 0xFF) * (1 - a) : 0;
    const int expected = static_cast<int>(std::lround(c * a + under));
    worst = std::max(worst, std::abs(static_cast<int>((decoded >> shift) & 0xFF) - expected));
  }
  const int alphaOut = background ? 255 : static_cast<int>(straight >> 24);
  return std::max(worst, std::abs(static_cast<int>(decoded >> 24) - alphaOut));
}

int MaxChannelError(const platform::codec::PixelBuffer& decoded, const SourcePicture& expected,
                    std::optional<uint32_t> background) {
  if (decoded.Width() != expected.width || decoded.Height() != expected.height) return INT_MAX;
  int worst = 0;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x)
      worst = std::max(worst, ChannelError(decoded.Row(y)[x], expected.At(x, y), background));
  return worst;
}

}  // namespace codec_test
