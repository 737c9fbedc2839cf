#pragma once
// What a WebP's first chunks say about its first frame, read without libwebp, and what
// libwebp allocates to decode that frame besides the pixels it writes: a lossless frame
// is decoded whole into ARGB words first, a lossy one's alpha into a plane of its own
// (through a lossless decode of the plane when the alpha is compressed), and a lossy
// frame keeps a few rows of macroblocks. Every offset is checked: a short or broken
// head reads as zero sizes. Of a body cut short, how much of it is whole chunks.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace platform::codec {

struct WebpLayout {
  uint64_t canvasWidth = 0, canvasHeight = 0;
  bool animated = false;
  // The first frame's own sides: the canvas's unless an animation's frame says less.
  uint64_t frameWidth = 0, frameHeight = 0;
  bool lossless = false, alpha = false, alphaCompressed = false;
};

inline WebpLayout ReadWebpLayout(std::span<const uint8_t> body) {
  auto u8 = [&](size_t at) -> uint32_t { return at < body.size() ? body[at] : 0; };
  auto le16 = [&](size_t at) { return u8(at) | u8(at + 1) << 8; };
  auto le24 = [&](size_t at) { return le16(at) | u8(at + 2) << 16; };
  auto le32 = [&](size_t at) { return le24(at) | u8(at + 3) << 24; };
  auto is = [&](size_t at, std::string_view text) {
    return at <= body.size() && text.size() <= body.size() - at &&
           std::memcmp(body.data() + at, text.data(), text.size()) == 0;
  };
  WebpLayout l;
  if (is(12, "VP8L")) {
    const uint32_t bits = le32(21);
    l.canvasWidth = l.frameWidth = (bits & 0x3FFF) + 1;
    l.canvasHeight = l.frameHeight = ((bits >> 14) & 0x3FFF) + 1;
    l.lossless = true;
    return l;
  }
  if (is(12, "VP8 ")) {
    l.canvasWidth = l.frameWidth = le16(26) & 0x3FFF;
    l.canvasHeight = l.frameHeight = le16(28) & 0x3FFF;
    return l;
  }
  if (!is(12, "VP8X")) return l;
  l.animated = (u8(20) & 0x02) != 0;
  l.canvasWidth = l.frameWidth = le24(24) + 1;
  l.canvasHeight = l.frameHeight = le24(27) + 1;
  // The first frame's chunks: a still picture's after VP8X, an animation's in its
  // first ANMF, which gives the frame's own sides.
  for (size_t at = 30; at + 8 <= body.size();) {
    const size_t size = le32(at + 4);
    if (is(at, "ANMF")) {
      if (!l.animated) break;
      l.frameWidth = le24(at + 14) + 1;
      l.frameHeight = le24(at + 17) + 1;
      at += 8 + 16;
      continue;
    }
    if (is(at, "ALPH")) {
      l.alpha = true;
      l.alphaCompressed = (u8(at + 8) & 3) != 0;
    } else if (is(at, "VP8L")) {
      l.lossless = true;
    }
    if (is(at, "VP8 ") || is(at, "VP8L")) break;
    at += 8 + size + size % 2;
  }
  return l;
}

// The bytes a WebP's RIFF header says it has (its own 8 with them); a body with fewer
// was cut. 0 for a body too short to say.
inline uint64_t WebpRiffBytes(std::span<const uint8_t> body) {
  if (body.size() < 8) return 0;
  return 8 + (body[4] | uint64_t{body[5]} << 8 | uint64_t{body[6]} << 16 | uint64_t{body[7]} << 24);
}

// How much of a body the RIFF header and the chunks after it fill whole, each with its
// padding byte: a body cut in a chunk is whole up to where that chunk begins.
inline size_t WebpWholeChunkBytes(std::span<const uint8_t> body) {
  constexpr size_t kHeaderBytes = 12;  // RIFF, its size, WEBP
  if (body.size() < kHeaderBytes) return 0;
  size_t at = kHeaderBytes;
  while (body.size() - at >= 8) {
    const uint64_t size = body[at + 4] | uint64_t{body[at + 5]} << 8 |
                          uint64_t{body[at + 6]} << 16 | uint64_t{body[at + 7]} << 24;
    const uint64_t end = at + 8 + size + size % 2;
    if (end > body.size()) break;
    at = static_cast<size_t>(end);
  }
  return at;
}

// libwebp's working memory for the first frame (see the header), 64-bit throughout:
// sides are at most 2^24 each.
inline uint64_t LibwebpFrameBytes(const WebpLayout& l) {
  const uint64_t pixels = l.frameWidth * l.frameHeight;
  if (l.lossless) return pixels * 4;
  const uint64_t rows = l.frameWidth * 256;
  return rows + (l.alpha ? pixels : 0) + (l.alphaCompressed ? pixels * 4 : 0);
}

}  // namespace platform::codec
