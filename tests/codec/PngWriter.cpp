#include "PngWriter.h"

#include <zlib.h>

#include <cstdlib>
#include <random>

namespace codec_test {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

struct Pass {
  uint32_t x0, y0, dx, dy;
};

constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

int Channels(uint8_t colourType) {
  switch (colourType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

void FillRandom(PngRecipe& r, uint32_t seed, int paletteSize) {
  std::mt19937 rng(seed);
  const size_t n = size_t{r.width} * r.height * Channels(r.colourType);
  const uint32_t top = r.colourType == 3 && paletteSize > 0 ? paletteSize : 1u << r.depth;
  r.samples.resize(n);
  for (auto& s : r.samples) s = static_cast<uint16_t>(rng() % top);
}

std::vector<uint8_t> FilteredImageData(const PngRecipe& r) {
  const int channels = Channels(r.colourType);
  const int bits = channels * r.depth;
  const size_t bpp = bits < 8 ? 1 : bits / 8;
  std::vector<uint8_t> out;
  int rowIndex = 0;
  for (int p = 0; p < (r.interlaced ? 7 : 1); ++p) {
    const Pass pass = r.interlaced ? kAdam7[p] : Pass{0, 0, 1, 1};
    const uint32_t pw = r.width > pass.x0 ? (r.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
    const uint32_t ph = r.height > pass.y0 ? (r.height - pass.y0 + pass.dy - 1) / pass.dy : 0;
    if (pw == 0 || ph == 0) continue;
    const size_t rowBytes = (size_t{pw} * bits + 7) / 8;
    std::vector<uint8_t> prev(rowBytes, 0), row(rowBytes);
    for (uint32_t j = 0; j < ph; ++j) {
      std::fill(row.begin(), row.end(), 0);
      const uint32_t y = pass.y0 + j * pass.dy;
      size_t bit = 0;
      for (uint32_t i = 0; i < pw; ++i) {
        const uint32_t x = pass.x0 + i * pass.dx;
        for (int c = 0; c < channels; ++c) {
          const uint16_t v = r.samples[(size_t{y} * r.width + x) * channels + c];
          if (r.depth == 16) {
            row[bit / 8] = static_cast<uint8_t>(v >> 8);
            row[bit / 8 + 1] = static_cast<uint8_t>(v);
          } else if (r.depth == 8) {
            row[bit / 8] = static_cast<uint8_t>(v);
          } else {
            row[bit / 8] |= static_cast<uint8_t>(v << (8 - r.depth - bit % 8));
          }
          bit += r.depth;
        }
      }
      const int filter = r.filter >= 0 ? r.filter : rowIndex % 5;
      ++rowIndex;
      out.push_back(static_cast<uint8_t>(filter));
      for (size_t i = 0; i < rowBytes; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        int pred = 0;
        switch (filter) {
          case 1:
            pred = a;
            break;
          case 2:
            pred = b;
            break;
          case 3:
            pred = (a + b) / 2;
            break;
          case 4:
            pred = PaethPredictor(a, b, c);
            break;
          default:
            break;
        }
        out.push_back(static_cast<uint8_t>(row[i] - pred));
      }
      prev = row;
    }
  }
  return out;
}

std::vector<uint8_t> ZlibCompress(std::span<const uint8_t> bytes, int level) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), level) != Z_OK)
    std::abort();
  out.resize(size);
  return out;
}

std::vector<uint8_t> HeaderData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                                bool interlaced) {
  std::vector<uint8_t> d;
  Put32(d, width);
  Put32(d, height);
  d.insert(d.end(), {depth, colourType, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  return d;
}

std::vector<PngChunk> ChunksWithStream(const PngRecipe& r, std::span<const uint8_t> zlib) {
  std::vector<PngChunk> chunks;
  chunks.push_back({"IHDR", HeaderData(r.width, r.height, r.depth, r.colourType, r.interlaced)});
  if (r.frames) {
    std::vector<uint8_t> d;
    Put32(d, *r.frames);
    Put32(d, 0);
    chunks.push_back({"acTL", d});
  }
  if (!r.exif.empty()) chunks.push_back({"eXIf", r.exif});
  chunks.insert(chunks.end(), r.colour.begin(), r.colour.end());
  if (!r.palette.empty()) chunks.push_back({"PLTE", r.palette});
  if (!r.transparency.empty()) chunks.push_back({"tRNS", r.transparency});
  const size_t step = r.idatSize > 0 ? r.idatSize : zlib.size() + 1;
  for (size_t at = 0; at < zlib.size() || at == 0; at += step) {
    const size_t n = std::min(step, zlib.size() - at);
    chunks.push_back({"IDAT", std::vector<uint8_t>(zlib.begin() + at, zlib.begin() + at + n)});
    if (zlib.empty()) break;
  }
  if (r.endChunk) chunks.push_back({"IEND", {}});
  return chunks;
}

std::vector<PngChunk> Chunks(const PngRecipe& r) {
  return ChunksWithStream(r, ZlibCompress(FilteredImageData(r)));
}

std::vector<uint8_t> Assemble(const std::vector<PngChunk>& chunks) {
  std::vector<uint8_t> out = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
  for (const PngChunk& c : chunks) {
    Put32(out, static_cast<uint32_t>(c.data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), c.type.begin(), c.type.end());
    out.insert(out.end(), c.data.begin(), c.data.end());
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt)));
    if (c.damagedCrc) crc ^= 1;
    Put32(out, crc);
  }
  return out;
}

PngChunk IccpChunkWithStream(std::span<const uint8_t> zlib) {
  PngChunk c{"iCCP", {'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0}};
  c.data.insert(c.data.end(), zlib.begin(), zlib.end());
  return c;
}

PngChunk IccpChunk(std::span<const uint8_t> profile) {
  return IccpChunkWithStream(ZlibCompress(profile, 9));
}

PngChunk CicpChunk(uint8_t primaries, uint8_t transfer, uint8_t matrix, uint8_t fullRange) {
  return {"cICP", {primaries, transfer, matrix, fullRange}};
}

PngChunk SrgbChunk() {
  return {"sRGB", {0}};
}

PngChunk GamaChunk(uint32_t gamma) {
  PngChunk c{"gAMA", {}};
  Put32(c.data, gamma);
  return c;
}

PngChunk ChrmChunk(const std::array<uint32_t, 8>& xy) {
  PngChunk c{"cHRM", {}};
  for (const uint32_t v : xy) Put32(c.data, v);
  return c;
}

std::vector<uint8_t> WritePng(const PngRecipe& r) {
  return Assemble(Chunks(r));
}

std::vector<uint8_t> ExifWithOrientation(int orientation, bool little) {
  auto u16 = [little](std::vector<uint8_t>& d, uint16_t v) {
    const uint8_t low = static_cast<uint8_t>(v), high = static_cast<uint8_t>(v >> 8);
    d.push_back(little ? low : high);
    d.push_back(little ? high : low);
  };
  auto u32 = [&u16, little](std::vector<uint8_t>& d, uint32_t v) {
    u16(d, static_cast<uint16_t>(little ? v : v >> 16));
    u16(d, static_cast<uint16_t>(little ? v >> 16 : v));
  };
  std::vector<uint8_t> d = little ? std::vector<uint8_t>{'I', 'I'} : std::vector<uint8_t>{'M', 'M'};
  u16(d, 42);
  u32(d, 8);
  u16(d, 2);  // two entries: a resolution unit, then the orientation
  u16(d, 0x0128);
  u16(d, 3);
  u32(d, 1);
  u16(d, 2);
  u16(d, 0);
  u16(d, 0x0112);
  u16(d, 3);
  u32(d, 1);
  u16(d, static_cast<uint16_t>(orientation));
  u16(d, 0);
  u32(d, 0);
  return d;
}

}  // namespace codec_test
