#include "SlowJpeg.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

namespace {

void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}

std::string Segment(uint8_t marker, const std::string& payload) {
  std::string out = {'\xFF', static_cast<char>(marker)};
  Put16(out, static_cast<unsigned>(payload.size() + 2));
  return out + payload;
}

// (value, bit count) pairs as entropy-coded bytes: 0xFF followed by a stuffed 0, and
// the last byte filled with 1s.
std::string Entropy(const std::vector<std::pair<unsigned, int>>& codes) {
  std::string out;
  unsigned byte = 0;
  int bits = 0;
  auto put = [&](unsigned bit) {
    byte = byte << 1 | bit;
    if (++bits < 8) return;
    out += static_cast<char>(byte);
    if (byte == 0xFF) out += '\0';
    byte = 0;
    bits = 0;
  };
  for (const auto& [value, count] : codes)
    for (int i = count - 1; i >= 0; --i) put(value >> i & 1);
  while (bits != 0) put(1);
  return out;
}

std::string Scan(int component, int first, int last, int high, int low, const std::string& data) {
  const std::string header = {1,
                              static_cast<char>(component + 1),
                              0,
                              static_cast<char>(first),
                              static_cast<char>(last),
                              static_cast<char>(high << 4 | low)};
  return Segment(0xDA, header) + data;
}

}  // namespace

std::string SlowJpeg(int side) {
  const long blocks = static_cast<long>((side + 7) / 8) * ((side + 7) / 8);
  std::string frame = {8};
  Put16(frame, static_cast<unsigned>(side));
  Put16(frame, static_cast<unsigned>(side));
  frame += '\3';
  for (char c = 1; c <= 3; ++c) frame += {c, '\x11', '\0'};
  std::string out = "\xFF\xD8";
  out += Segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
  out += Segment(0xC2, frame);
  // One code in each table, "0": the DC difference 0, and a run of 2^14 + 14 bits
  // blocks with no coefficient left (EOB14).
  std::string counts(16, '\0');
  counts[0] = 1;
  out += Segment(0xC4, std::string(1, '\x00') + counts + std::string(1, '\x00'));
  out += Segment(0xC4, std::string(1, '\x10') + counts + std::string(1, '\xE0'));
  const std::string dc = Entropy(std::vector<std::pair<unsigned, int>>(blocks, {0, 1}));
  const long runs = (blocks + 32766) / 32767;
  std::vector<std::pair<unsigned, int>> eob;
  for (long i = 0; i < runs; ++i) {
    eob.push_back({0, 1});
    eob.push_back({static_cast<unsigned>(blocks / runs + (i < blocks % runs) - 16384), 14});
  }
  const std::string ac = Entropy(eob);
  for (int c = 0; c < 3; ++c) out += Scan(c, 0, 0, 0, 0, dc);
  for (int c = 0; c < 3; ++c)
    for (int k = 1; k < 64; ++k) {
      out += Scan(c, k, k, 0, 13, ac);
      for (int high = 13; high > 0; --high) out += Scan(c, k, k, high, high - 1, ac);
    }
  return out + "\xFF\xD9";
}

}  // namespace platform
