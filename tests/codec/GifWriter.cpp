#include "GifWriter.h"

#include <unordered_map>

namespace codec_test {

namespace {

void Put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}

// Bits of `size` entries, the table's size field: 2 << field entries.
int TableField(size_t size) {
  int field = 0;
  while ((size_t{2} << field) < size) ++field;
  return field;
}

void PutTable(std::string& out, const std::vector<uint32_t>& table) {
  const size_t entries = size_t{2} << TableField(table.size());
  for (size_t i = 0; i < entries; ++i) {
    const uint32_t c = i < table.size() ? table[i] : 0;
    out += static_cast<char>(c >> 16 & 0xFF);
    out += static_cast<char>(c >> 8 & 0xFF);
    out += static_cast<char>(c & 0xFF);
  }
}

// The indices LZW coded and cut into data sub-blocks.
std::string Lzw(const std::vector<uint8_t>& indices, int minSize) {
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  int width = minSize + 1;
  const int clear = 1 << minSize;
  int next = clear + 2;
  std::unordered_map<uint32_t, int> table;
  auto emit = [&](int code) {
    bits |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      bytes += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  auto reset = [&] {
    table.clear();
    width = minSize + 1;
    next = clear + 2;
  };
  emit(clear);
  if (!indices.empty()) {
    int current = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      const uint32_t key = static_cast<uint32_t>(current) << 8 | indices[i];
      if (auto found = table.find(key); found != table.end()) {
        current = found->second;
        continue;
      }
      emit(current);
      table[key] = next++;
      // The decoder's table is one entry behind: it widens its codes once its own
      // newest entry needs the wider code.
      if (next - 1 == (1 << width) && width < 12) ++width;
      if (next == 4096) {
        emit(clear);
        reset();
      }
      current = indices[i];
    }
    emit(current);
  }
  emit(clear + 1);
  if (count > 0) bytes += static_cast<char>(bits & 0xFF);
  std::string blocks;
  for (size_t at = 0; at < bytes.size(); at += 255) {
    const size_t n = std::min<size_t>(255, bytes.size() - at);
    blocks += static_cast<char>(n);
    blocks.append(bytes, at, n);
  }
  blocks += '\0';
  return blocks;
}

// Rows in the order an interlaced frame stores them.
std::vector<uint8_t> Interlaced(const GifFrame& f) {
  std::vector<uint8_t> out;
  const int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (const auto& pass : passes)
    for (int y = pass[0]; y < f.height; y += pass[1])
      out.insert(out.end(), f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
  return out;
}

}  // namespace

GifFrame SolidFrame(int left, int top, int width, int height, uint8_t index, int disposal,
                    int delayCs) {
  GifFrame f;
  f.left = left, f.top = top, f.width = width, f.height = height;
  f.indices.assign(static_cast<size_t>(width) * height, index);
  f.disposal = disposal;
  f.delayCs = delayCs;
  return f;
}

std::string WriteGif(const GifAnimation& gif) {
  std::string out = "GIF89a";
  Put16(out, gif.width);
  Put16(out, gif.height);
  const bool global = !gif.globalTable.empty();
  out += static_cast<char>(global ? 0x80 | TableField(gif.globalTable.size()) : 0);
  out += '\0';  // background index
  out += '\0';  // aspect
  if (global) PutTable(out, gif.globalTable);
  if (gif.loops) {
    out += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    Put16(out, *gif.loops);
    out += '\0';
  }
  for (const GifFrame& f : gif.frames) {
    if (f.control) {
      out += "\x21\xF9\x04";
      out += static_cast<char>((f.disposal & 7) << 2 | (f.transparent >= 0 ? 1 : 0));
      Put16(out, f.delayCs);
      out += static_cast<char>(f.transparent >= 0 ? f.transparent : 0);
      out += '\0';
    }
    out += '\x2C';
    Put16(out, f.left);
    Put16(out, f.top);
    Put16(out, f.width);
    Put16(out, f.height);
    const bool local = !f.localTable.empty();
    out += static_cast<char>((local ? 0x80 | TableField(f.localTable.size()) : 0) |
                             (f.interlaced ? 0x40 : 0));
    if (local) PutTable(out, f.localTable);
    const size_t colors = local ? f.localTable.size() : gif.globalTable.size();
    const int minSize = std::max(2, TableField(colors) + 1);
    out += static_cast<char>(minSize);
    out += Lzw(f.interlaced ? Interlaced(f) : f.indices, minSize);
  }
  out += '\x3B';
  return out;
}

}  // namespace codec_test
