#include "platform/codec/HevcPictureSize.h"

namespace platform::codec {

namespace {

constexpr int kSequenceParameterSet = 33;

// The bits of a unit's payload with the emulation prevention bytes (a 3 after two
// zeros) taken out, read from the first bit on; reading past the end fails.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> payload) : bytes_(payload) {}

  bool Bits(int count, uint32_t& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (bit_ == 0 && !NextByte()) return false;
      --bit_;
      value = value << 1 | ((byte_ >> bit_) & 1u);
    }
    return true;
  }
  bool Skip(int count) {
    uint32_t ignored;
    while (count > 16) {
      if (!Bits(16, ignored)) return false;
      count -= 16;
    }
    return Bits(count, ignored);
  }
  // An unsigned Exp-Golomb number, ue(v).
  bool Golomb(uint32_t& value) {
    int zeros = 0;
    uint32_t bit = 0;
    for (;;) {
      if (!Bits(1, bit)) return false;
      if (bit == 1) break;
      if (++zeros > 31) return false;
    }
    uint32_t rest = 0;
    if (!Bits(zeros, rest)) return false;
    value = static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + rest);
    return true;
  }

 private:
  bool NextByte() {
    if (at_ >= bytes_.size()) return false;
    if (zeros_ >= 2 && bytes_[at_] == 3) {
      zeros_ = 0;
      if (++at_ >= bytes_.size()) return false;
    }
    byte_ = bytes_[at_++];
    zeros_ = byte_ == 0 ? zeros_ + 1 : 0;
    bit_ = 8;
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  int zeros_ = 0;
  uint32_t byte_ = 0;
  int bit_ = 0;
};

// profile_tier_level with the general profile present: the general profile (88 bits)
// and level (8), then each sub-layer's present flags, and their profiles and levels.
bool SkipProfileTierLevel(BitReader& bits, uint32_t subLayers) {
  if (!bits.Skip(96)) return false;
  bool profile[8] = {}, level[8] = {};
  for (uint32_t i = 0; i < subLayers; ++i) {
    uint32_t p = 0, l = 0;
    if (!bits.Bits(1, p) || !bits.Bits(1, l)) return false;
    profile[i] = p != 0;
    level[i] = l != 0;
  }
  if (subLayers > 0 && !bits.Skip(2 * static_cast<int>(8 - subLayers))) return false;
  for (uint32_t i = 0; i < subLayers; ++i)
    if ((profile[i] && !bits.Skip(88)) || (level[i] && !bits.Skip(8))) return false;
  return true;
}

}  // namespace

std::optional<HevcSize> HevcPictureSize(std::span<const uint8_t> nal) {
  if (nal.size() < 3 || ((nal[0] >> 1) & 0x3F) != kSequenceParameterSet) return std::nullopt;
  BitReader bits(nal.subspan(2));
  uint32_t subLayers = 0, ignored = 0, chroma = 0;
  HevcSize size;
  // sps_video_parameter_set_id, sps_max_sub_layers_minus1, sps_temporal_id_nesting_flag
  if (!bits.Skip(4) || !bits.Bits(3, subLayers) || !bits.Skip(1) || subLayers > 6 ||
      !SkipProfileTierLevel(bits, subLayers) || !bits.Golomb(ignored) || !bits.Golomb(chroma) ||
      chroma > 3 || (chroma == 3 && !bits.Skip(1)) || !bits.Golomb(size.width) ||
      !bits.Golomb(size.height) || size.width == 0 || size.height == 0)
    return std::nullopt;
  return size;
}

}  // namespace platform::codec
