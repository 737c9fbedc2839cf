#include "HostilePictures.h"

#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <zlib.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace codec_test {

namespace {

// Byte by byte: GCC 12 warns falsely of bounds on inserting short lists.
void Put(HostileBytes& out, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) out.push_back(b);
}
void Repeat(HostileBytes& out, size_t n, uint8_t b) {
  for (size_t i = 0; i < n; ++i) out.push_back(b);
}
void Big16(HostileBytes& out, uint32_t v) {
  Put(out, {uint8_t(v >> 8), uint8_t(v)});
}
void Big32(HostileBytes& out, uint32_t v) {
  Put(out, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}
void Little16(HostileBytes& out, uint32_t v) {
  Put(out, {uint8_t(v), uint8_t(v >> 8)});
}
void Little24(HostileBytes& out, uint32_t v) {
  Put(out, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
}
void Little32(HostileBytes& out, uint32_t v) {
  Put(out, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
void Text(HostileBytes& out, const char* s) {
  out.insert(out.end(), s, s + std::char_traits<char>::length(s));
}

HostileBytes Zlib(const HostileBytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  HostileBytes out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    std::abort();
  out.resize(size);
  return out;
}

void PngChunk(HostileBytes& out, const char* type, const HostileBytes& data) {
  Big32(out, static_cast<uint32_t>(data.size()));
  const size_t at = out.size();
  Text(out, type);
  out.insert(out.end(), data.begin(), data.end());
  Big32(out, static_cast<uint32_t>(crc32(0, out.data() + at, static_cast<uInt>(out.size() - at))));
}

// Bits from the least significant up, as VP8L reads them.
class LsbBits {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i, ++count_) {
      if (count_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (count_ % 8));
    }
  }
  HostileBytes Bytes() const { return bytes_; }

 private:
  HostileBytes bytes_;
  size_t count_ = 0;
};

void RiffChunk(HostileBytes& out, const char* type, const HostileBytes& data) {
  Text(out, type);
  Little32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) out.push_back(0);
}

HostileBytes Riff(const HostileBytes& chunks) {
  HostileBytes out;
  Text(out, "RIFF");
  Little32(out, static_cast<uint32_t>(chunks.size() + 4));
  Text(out, "WEBP");
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

}  // namespace

HostileBytes WidePng16(uint32_t width, bool interlaced) {
  HostileBytes out = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
  HostileBytes header;
  Big32(header, width);
  Big32(header, 1);
  Put(header, {16, 6, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  PngChunk(out, "IHDR", header);
  PngChunk(out, "IDAT", Zlib(HostileBytes(64, 0)));  // the row's first pixels only
  PngChunk(out, "IEND", {});
  return out;
}

HostileBytes ProgressiveJpeg(uint16_t side, int scans) {
  HostileBytes out = {0xFF, 0xD8};
  // One quantisation table of ones.
  Put(out, {0xFF, 0xDB, 0x00, 0x43, 0x00});
  Repeat(out, 64, 1);
  // Progressive, 8 bits, three components sampled 1x1 on table 0.
  Put(out, {0xFF, 0xC2, 0x00, 0x11, 0x08});
  Big16(out, side);
  Big16(out, side);
  Put(out, {0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00});
  // A DC table with one code: difference 0.
  Put(out, {0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01});
  Repeat(out, 15, 0);
  out.push_back(0x00);
  // DC scans of all three components, each followed straight by the next marker.
  for (int i = 0; i < scans; ++i)
    Put(out, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00});
  Put(out, {0xFF, 0xD9});
  return out;
}

HostileBytes LosslessWebp(uint32_t side) {
  LsbBits bits;
  bits.Put(0x2F, 8);  // the VP8L signature
  bits.Put(side - 1, 14);
  bits.Put(side - 1, 14);
  bits.Put(0, 1);  // alpha unused
  bits.Put(0, 3);  // version 0
  bits.Put(0, 1);  // no transform
  bits.Put(0, 1);  // no colour cache
  bits.Put(0, 1);  // no meta prefix codes
  // Green, red, blue, alpha, distance: each a simple code of one symbol.
  for (int code = 0; code < 5; ++code) {
    bits.Put(1, 1);  // simple
    bits.Put(0, 1);  // one symbol
    if (code == 3) {
      bits.Put(1, 1);  // of 8 bits: alpha 255
      bits.Put(0xFF, 8);
    } else {
      bits.Put(0, 1);  // of 1 bit: 0
      bits.Put(0, 1);
    }
  }
  HostileBytes data = bits.Bytes();
  data.resize(data.size() + 8, 0);  // room for the reader's look-ahead
  HostileBytes chunks;
  RiffChunk(chunks, "VP8L", data);
  return Riff(chunks);
}

std::vector<uint8_t> WebpFrameChunks(const std::vector<uint8_t>& webp) {
  std::vector<uint8_t> out;
  for (size_t at = 12; at + 8 <= webp.size();) {
    const std::string type(webp.begin() + static_cast<long>(at),
                           webp.begin() + static_cast<long>(at) + 4);
    const size_t size = webp[at + 4] | webp[at + 5] << 8 | webp[at + 6] << 16 |
                        static_cast<size_t>(webp[at + 7]) << 24;
    const size_t whole = 8 + size + size % 2;
    if (at + whole > webp.size()) break;
    if (type == "ALPH" || type == "VP8 " || type == "VP8L")
      out.insert(out.end(), webp.begin() + static_cast<long>(at),
                 webp.begin() + static_cast<long>(at + whole));
    at += whole;
  }
  return out;
}

HostileBytes AnimatedWebp(uint32_t side, const std::vector<uint8_t>& frameChunks) {
  // The frame's size, from its VP8 or VP8L chunk.
  uint32_t w = 1, h = 1;
  bool alpha = false;
  for (size_t at = 0; at + 8 <= frameChunks.size();) {
    const std::string type(frameChunks.begin() + static_cast<long>(at),
                           frameChunks.begin() + static_cast<long>(at) + 4);
    const uint8_t* d = frameChunks.data() + at + 8;
    const size_t size = d[-4] | d[-3] << 8 | d[-2] << 16 | static_cast<size_t>(d[-1]) << 24;
    if (type == "ALPH") alpha = true;
    if (type == "VP8 " && size >= 10) {
      w = (d[6] | d[7] << 8) & 0x3FFF;
      h = (d[8] | d[9] << 8) & 0x3FFF;
    } else if (type == "VP8L" && size >= 5) {
      const uint32_t bits = d[1] | d[2] << 8 | d[3] << 16 | static_cast<uint32_t>(d[4]) << 24;
      w = (bits & 0x3FFF) + 1;
      h = ((bits >> 14) & 0x3FFF) + 1;
      alpha = alpha || ((bits >> 28) & 1) != 0;
    }
    at += 8 + size + size % 2;
  }
  HostileBytes chunks, vp8x = {static_cast<uint8_t>(0x02 | (alpha ? 0x10 : 0)), 0, 0, 0};
  Little24(vp8x, side - 1);
  Little24(vp8x, side - 1);
  RiffChunk(chunks, "VP8X", vp8x);
  HostileBytes anim;
  Little32(anim, 0);  // background
  Little16(anim, 0);  // loop for ever
  RiffChunk(chunks, "ANIM", anim);
  HostileBytes frame;
  Little24(frame, 0);
  Little24(frame, 0);
  Little24(frame, w - 1);
  Little24(frame, h - 1);
  Little24(frame, 100);  // ms
  frame.push_back(0);
  frame.insert(frame.end(), frameChunks.begin(), frameChunks.end());
  RiffChunk(chunks, "ANMF", frame);
  return Riff(chunks);
}

HostileBytes Gif(uint16_t side) {
  HostileBytes out;
  Text(out, "GIF89a");
  Little16(out, side);
  Little16(out, side);
  Put(out, {0x80, 0, 0});  // a global table of two colours
  Put(out, {0, 0, 0, 255, 255, 255});
  // Restore what the frame covers once it has been shown.
  Put(out, {0x21, 0xF9, 0x04, 3 << 2, 0, 0, 0, 0});
  Put(out, {0x2C, 0, 0, 0, 0});
  Little16(out, side);
  Little16(out, side);
  out.push_back(0);
  // LZW of 2 bits: clear (4), colour 0, end (5), in 3-bit codes.
  Put(out, {0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
  return out;
}

HostileBytes TiledTiff(uint32_t side, uint32_t tile) {
  const uint32_t across = (side + tile - 1) / tile;
  const uint32_t tiles = across * across;
  const HostileBytes data = Zlib(HostileBytes(size_t{tile} * tile * 3, 0));
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  constexpr uint16_t kShort = 3, kLong = 4;
  constexpr uint32_t kEntries = 11;
  const uint32_t ifdEnd = 8 + 2 + kEntries * 12 + 4;
  const uint32_t bitsAt = ifdEnd, offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * tiles,
                 dataAt = countsAt + 4 * tiles;
  const Entry entries[kEntries] = {
      {256, kLong, 1, side},
      {257, kLong, 1, side},
      {258, kShort, 3, bitsAt},
      {259, kShort, 1, 8},  // deflate
      {262, kShort, 1, 2},
      {277, kShort, 1, 3},  // RGB, three samples
      {284, kShort, 1, 1},
      {322, kLong, 1, tile},
      {323, kLong, 1, tile},
      {324, kLong, tiles, tiles == 1 ? dataAt : offsetsAt},
      {325, kLong, tiles, tiles == 1 ? static_cast<uint32_t>(data.size()) : countsAt}};
  HostileBytes out = {'I', 'I', 42, 0};
  Little32(out, 8);
  Little16(out, kEntries);
  for (const Entry& e : entries) {
    Little16(out, e.tag);
    Little16(out, e.type);
    Little32(out, e.count);
    if (e.type == kShort && e.count == 1) {
      Little16(out, e.value);
      Little16(out, 0);
    } else {
      Little32(out, e.value);
    }
  }
  Little32(out, 0);  // no next directory
  for (int i = 0; i < 3; ++i) Little16(out, 8);
  for (uint32_t i = 0; i < tiles; ++i) Little32(out, dataAt);
  for (uint32_t i = 0; i < tiles; ++i) Little32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

HostileBytes CroppedJxl(uint32_t side, bool alpha) {
  const JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  JxlEncoder* enc = encoder.get();
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = info.ysize = side;
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  info.uses_original_profile = JXL_TRUE;
  if (alpha) {
    info.alpha_bits = 8;
    info.num_extra_channels = 1;
  }
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
  if (enc == nullptr || JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS ||
      JxlEncoderSetColorEncoding(enc, &colour) != JXL_ENC_SUCCESS)
    return {};
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
  JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 1);
  JxlFrameHeader frame;
  JxlEncoderInitFrameHeader(&frame);
  frame.layer_info.have_crop = JXL_TRUE;
  frame.layer_info.xsize = frame.layer_info.ysize = 8;
  const uint32_t channels = alpha ? 4 : 3;
  const HostileBytes pixels(8 * 8 * channels, 128);
  const JxlPixelFormat format = {channels, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderSetFrameHeader(settings, &frame) != JXL_ENC_SUCCESS ||
      JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS)
    return {};
  JxlEncoderCloseInput(enc);
  HostileBytes out(4096);
  uint8_t* next = out.data();
  size_t room = out.size();
  if (JxlEncoderProcessOutput(enc, &next, &room) != JXL_ENC_SUCCESS) return {};
  out.resize(out.size() - room);
  return out;
}

}  // namespace codec_test
