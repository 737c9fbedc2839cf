#include "platform/codec/GifFrames.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/codec/PixelLimit.h"

namespace platform::codec {

namespace {

constexpr int kMaxCodes = 4096;

uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

int ReadTable(const std::string& b, size_t at, int colors, uint32_t* table) {
  for (int i = 0; i < colors; ++i) {
    const auto* c = reinterpret_cast<const uint8_t*>(b.data() + at + 3 * i);
    table[i] = 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
  }
  return colors;
}

// The row of the frame's n-th decoded row: interlaced frames come in four passes.
int RowOf(int n, int height, bool interlaced) {
  if (!interlaced) return n;
  struct Pass {
    int first, step;
  };
  constexpr Pass kPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (const Pass& pass : kPasses) {
    const int rows = height > pass.first ? (height - pass.first + pass.step - 1) / pass.step : 0;
    if (n < rows) return pass.first + n * pass.step;
    n -= rows;
  }
  return -1;
}

}  // namespace

// The code stream of one frame, read across its data sub-blocks.
struct GifFrames::Lzw {
  const std::string& body;
  size_t at;        // the next byte of the current sub-block
  size_t blockEnd;  // where the current sub-block ends
  bool ended = false;
  uint32_t bits = 0;
  int bitCount = 0;

  // The next code of `width` bits; -1 when the data ends first.
  int Code(int width) {
    while (bitCount < width) {
      if (at == blockEnd) {
        if (ended || at >= body.size() || body[at] == 0) {
          ended = true;
          return -1;
        }
        const size_t size = static_cast<uint8_t>(body[at]);
        blockEnd = at + 1 + size;
        ++at;
        if (blockEnd > body.size()) blockEnd = body.size();
        continue;
      }
      bits |= uint32_t{static_cast<uint8_t>(body[at++])} << bitCount;
      bitCount += 8;
    }
    const int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    bitCount -= width;
    return code;
  }

  // Past the rest of the frame's sub-blocks; false when the body ends first.
  bool SkipRest() {
    if (!ended) {
      at = blockEnd;
      while (at < body.size() && body[at] != 0) at += 1 + static_cast<uint8_t>(body[at]);
    }
    if (at >= body.size()) return false;
    ++at;  // the terminator
    return true;
  }
};

GifFrames::~GifFrames() = default;

std::unique_ptr<GifFrames> GifFrames::Open(std::string body, const DecodeOptions& options) {
  if (body.size() < 13 || (body.compare(0, 6, "GIF87a") != 0 && body.compare(0, 6, "GIF89a") != 0))
    return nullptr;
  std::unique_ptr<GifFrames> gif(new GifFrames());
  gif->width_ = static_cast<int>(U16(body, 6));
  gif->height_ = static_cast<int>(U16(body, 8));
  const uint64_t canvasBytes = PixelBufferBytes(gif->width_, gif->height_);
  if (gif->width_ == 0 || gif->height_ == 0 || options.maxPixelBytes <= 0 ||
      MulBytes(canvasBytes, 3) > static_cast<uint64_t>(options.maxPixelBytes))
    return nullptr;
  const uint8_t packed = static_cast<uint8_t>(body[10]);
  size_t at = 13;
  if (packed & 0x80) {
    const int colors = 2 << (packed & 7);
    if (body.size() < at + 3 * size_t(colors)) return nullptr;
    gif->globalColors_ = ReadTable(body, at, colors, gif->globalTable_);
    at += 3 * size_t(colors);
  }
  gif->clear_ = options.background ? 0xFF000000u | *options.background : 0;
  gif->plays_ = 1;  // without a loop count
  // The loop count, wherever its extension stands among the blocks.
  for (size_t p = at; p < body.size();) {
    const uint8_t kind = static_cast<uint8_t>(body[p]);
    if (kind == 0x2C) {
      p += 10;
      if (p > body.size()) break;
      const uint8_t image = static_cast<uint8_t>(body[p - 1]);
      if (image & 0x80) p += 3 * (size_t{2} << (image & 7));
      ++p;  // the LZW code size
    } else if (kind == 0x21 && p + 1 < body.size()) {
      const uint8_t label = static_cast<uint8_t>(body[p + 1]);
      p += 2;
      if (label == 0xFF && p + 15 < body.size() && body[p] == 11 &&
          (body.compare(p + 1, 11, "NETSCAPE2.0") == 0 ||
           body.compare(p + 1, 11, "ANIMEXTS1.0") == 0) &&
          body[p + 12] >= 3 && body[p + 13] == 1) {
        // A count of repeats after the first play, as browsers read it; 0 for ever.
        const uint32_t repeats = U16(body, p + 14);
        gif->plays_ = repeats == 0 ? 0 : repeats + 1;
      }
    } else {
      break;
    }
    while (p < body.size() && body[p] != 0) p += 1 + static_cast<uint8_t>(body[p]);
    ++p;
  }
  gif->firstBlock_ = gif->at_ = at;
  gif->body_ = std::move(body);
  return gif;
}

void GifFrames::Rewind() {
  at_ = firstBlock_;
  broken_ = false;
  drawn_ = {};
  drawnDisposal_ = 0;
  // The canvas's memory stays for the next loop, which clears it.
  saved_ = PixelBuffer();
}

bool GifFrames::NextImage() {
  // A frame without a graphic control has no delay: it plays as browsers play 0.
  delay_ = ShownDelay(0), disposal_ = 0, transparent_ = -1;
  while (at_ < body_.size()) {
    const uint8_t kind = static_cast<uint8_t>(body_[at_]);
    if (kind == 0x3B) return false;  // the trailer: the frames end here
    if (kind == 0x2C) return true;
    if (kind != 0x21 || at_ + 1 >= body_.size()) break;
    const uint8_t label = static_cast<uint8_t>(body_[at_ + 1]);
    at_ += 2;
    if (label == 0xF9 && at_ + 5 < body_.size() && body_[at_] == 4) {
      const uint8_t flags = static_cast<uint8_t>(body_[at_ + 1]);
      disposal_ = flags >> 2 & 7;
      delay_ = ShownDelay(int64_t{U16(body_, at_ + 2)} * 10);
      if (flags & 1) transparent_ = static_cast<uint8_t>(body_[at_ + 4]);
    }
    while (at_ < body_.size() && body_[at_] != 0) at_ += 1 + static_cast<uint8_t>(body_[at_]);
    ++at_;
  }
  broken_ = true;  // the body ends before its trailer
  return false;
}

void GifFrames::Dispose() {
  const Rect r = drawn_;
  if (drawnDisposal_ == 2) {
    for (int y = r.top; y < r.top + r.height; ++y)
      std::fill_n(canvas_.Row(y) + r.left, r.width, clear_);
  } else if (drawnDisposal_ == 3 && !saved_.Empty()) {
    for (int y = 0; y < r.height; ++y)
      std::memcpy(canvas_.Row(r.top + y) + r.left, saved_.Row(y), size_t(r.width) * 4);
  }
  drawnDisposal_ = 0;
  drawn_ = {};
}

bool GifFrames::DecodeImage() {
  if (at_ + 11 > body_.size()) return false;
  const int left = static_cast<int>(U16(body_, at_ + 1)),
            top = static_cast<int>(U16(body_, at_ + 3));
  const int w = static_cast<int>(U16(body_, at_ + 5)), h = static_cast<int>(U16(body_, at_ + 7));
  const uint8_t packed = static_cast<uint8_t>(body_[at_ + 9]);
  at_ += 10;
  uint32_t localTable[256];
  const uint32_t* table = globalTable_;
  int colors = globalColors_;
  if (packed & 0x80) {
    const int n = 2 << (packed & 7);
    if (at_ + 3 * size_t(n) > body_.size()) return false;
    colors = ReadTable(body_, at_, n, localTable);
    table = localTable;
    at_ += 3 * size_t(n);
  }
  if (at_ >= body_.size()) return false;
  const int minSize = static_cast<uint8_t>(body_[at_++]);
  if (minSize < 1 || minSize > 11) return false;

  // What of the frame lies on the canvas.
  const Rect on{left, top, std::max(0, std::min(w, width_ - left)),
                std::max(0, std::min(h, height_ - top))};
  if (disposal_ == 3 && on.width > 0 && on.height > 0) {
    saved_ = PixelBuffer::Allocate(on.width, on.height);
    if (saved_.Empty()) return false;
    for (int y = 0; y < on.height; ++y)
      std::memcpy(saved_.Row(y), canvas_.Row(on.top + y) + on.left, size_t(on.width) * 4);
  }

  Lzw lzw{body_, at_, at_};
  const int clearCode = 1 << minSize, endCode = clearCode + 1;
  uint16_t prefix[kMaxCodes];
  uint8_t suffix[kMaxCodes], first[kMaxCodes];
  uint16_t length[kMaxCodes];
  for (int i = 0; i < clearCode; ++i)
    prefix[i] = 0, suffix[i] = first[i] = uint8_t(i), length[i] = 1;
  uint8_t string[kMaxCodes];
  int width = minSize + 1, next = clearCode + 2, old = -1;
  const bool interlaced = (packed & 0x40) != 0;
  // Every index's colour, opaque black past the table, so a row is put with no tests.
  uint32_t colorOf[256];
  std::copy_n(table, colors, colorOf);
  std::fill(colorOf + colors, colorOf + 256, 0xFF000000u);
  // The indices a row at a time, put on the canvas when the row is whole.
  std::vector<uint8_t> row(static_cast<size_t>(w));
  int x = 0, rowsDone = 0;
  auto putRow = [&] {
    const int y = RowOf(rowsDone++, h, interlaced);
    if (y < 0 || y >= on.height) return;
    uint32_t* out = canvas_.Row(top + y) + left;
    if (transparent_ < 0) {
      for (int i = 0; i < on.width; ++i) out[i] = colorOf[row[i]];
      return;
    }
    for (int i = 0; i < on.width; ++i) {
      const uint8_t index = row[i];
      if (index != transparent_) out[i] = colorOf[index];
    }
  };
  const bool empty = w == 0 || h == 0;  // a frame of no pixels reads no codes
  while (!empty && rowsDone < h) {
    const int code = lzw.Code(width);
    if (code < 0 || code == endCode) break;
    if (code == clearCode) {
      width = minSize + 1, next = clearCode + 2, old = -1;
      continue;
    }
    if (old < 0) {
      if (code > clearCode) return false;
    } else if (code > next || (code == next && next >= kMaxCodes)) {
      return false;
    } else if (next < kMaxCodes) {
      prefix[next] = static_cast<uint16_t>(old);
      first[next] = first[old];
      suffix[next] = code == next ? first[old] : first[code];
      length[next] = static_cast<uint16_t>(length[old] + 1);
      ++next;
      if (next == (1 << width) && width < 12) ++width;
    }
    const int len = length[code];
    if (x + len <= w) {
      // Within the row: the code's string straight into it, last byte first.
      uint8_t* at = row.data() + x;
      for (int c = code, i = len - 1; i >= 0; --i, c = prefix[c]) at[i] = suffix[c];
      x += len;
      if (x == w) x = 0, putRow();
      old = code;
      continue;
    }
    // Across rows: the code's string, last byte first, then into the rows.
    for (int c = code, i = len - 1; i >= 0; --i, c = prefix[c]) string[i] = suffix[c];
    for (int i = 0; i < len && rowsDone < h;) {
      const int n = std::min(len - i, w - x);
      std::memcpy(row.data() + x, string + i, static_cast<size_t>(n));
      i += n, x += n;
      if (x == w) x = 0, putRow();
    }
    old = code;
  }
  if (!empty && rowsDone < h) return false;
  if (!lzw.SkipRest()) return false;
  at_ = lzw.at;
  drawn_ = on;
  drawnDisposal_ = disposal_;
  if (disposal_ != 3) saved_ = PixelBuffer();
  return true;
}

bool GifFrames::NoImageFollows() const {
  size_t p = at_;
  while (p + 1 < body_.size() && body_[p] == 0x21) {
    p += 2;
    while (p < body_.size() && body_[p] != 0) p += 1 + static_cast<uint8_t>(body_[p]);
    ++p;
  }
  return p >= body_.size() || body_[p] != 0x2C;
}

std::optional<AnimationFrame> GifFrames::Next() {
  if (broken_) return std::nullopt;
  if (canvas_.Empty()) {
    canvas_ = PixelBuffer::Allocate(width_, height_);
    if (canvas_.Empty()) return broken_ = true, std::nullopt;
  }
  if (at_ == firstBlock_)
    for (int y = 0; y < height_; ++y) std::fill_n(canvas_.Row(y), width_, clear_);
  else
    Dispose();
  if (!NextImage()) return std::nullopt;
  if (!DecodeImage()) return broken_ = true, std::nullopt;
  AnimationFrame frame;
  frame.delayMs = delay_;
  frame.endsLoop = NoImageFollows();
  frame.canvas = CanvasToHandOut(width_, height_);
  if (frame.canvas.Empty()) return broken_ = true, std::nullopt;
  for (int y = 0; y < height_; ++y)
    std::memcpy(frame.canvas.Row(y), canvas_.Row(y), size_t(width_) * 4);
  return frame;
}

}  // namespace platform::codec
