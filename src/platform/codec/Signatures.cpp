#include "platform/codec/Signatures.h"

#include <algorithm>
#include <cstring>

namespace platform::codec {

namespace {

bool IsImageBrand(const uint8_t* fourcc) {
  static constexpr const char* kBrands[] = {"avif", "avis", "heic", "heix", "heim",
                                            "heis", "hevc", "hevx", "mif1", "msf1"};
  for (const char* brand : kBrands)
    if (std::memcmp(fourcc, brand, 4) == 0) return true;
  return false;
}

uint32_t ReadBigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

bool LooksLikeHeif(std::span<const uint8_t> head) {
  // size, 'ftyp', major brand, minor version, compatible brands...
  if (head.size() < 16 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  const size_t boxSize = ReadBigEndian32(head.data());
  if (boxSize < 16) return false;
  if (IsImageBrand(head.data() + 8)) return true;
  const size_t end = std::min(boxSize, head.size());
  for (size_t at = 16; at + 4 <= end; at += 4)
    if (IsImageBrand(head.data() + at)) return true;
  return false;
}

bool LooksLikeJxl(std::span<const uint8_t> head) {
  static constexpr uint8_t kContainer[12] = {0,   0,   0,    0x0C, 'J',  'X',
                                             'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0x0A) return true;
  return head.size() >= sizeof kContainer &&
         std::memcmp(head.data(), kContainer, sizeof kContainer) == 0;
}

}  // namespace platform::codec
