#include "platform/codec/ColrBox.h"

#include <cstring>

namespace platform::codec {

namespace {

constexpr uint32_t kUnspecified = 2;
constexpr uint32_t kBt709Primaries = 1, kSrgbTransfer = 13;

bool GreyProfile(std::span<const uint8_t> icc) {
  // The header's data colour space, at byte 16.
  return icc.size() >= 20 && std::memcmp(icc.data() + 16, "GRAY", 4) == 0;
}

}  // namespace

ColorDescription DescribeColr(std::span<const uint8_t> icc, uint32_t primaries, uint32_t transfer,
                              bool grey) {
  ColorDescription d;
  if (!icc.empty() && (grey || !GreyProfile(icc))) {
    d.icc.assign(icc.begin(), icc.end());
    return d;
  }
  const auto none = [](uint32_t code) { return code == 0 || code == kUnspecified; };
  // Code points past a byte are none H.273 gives.
  if (primaries > 0xFF || transfer > 0xFF || (none(primaries) && none(transfer))) return d;
  if ((none(primaries) || primaries == kBt709Primaries) &&
      (none(transfer) || transfer == kSrgbTransfer)) {
    d.srgb = true;
    return d;
  }
  d.primaries = static_cast<uint8_t>(none(primaries) ? kUnspecified : primaries);
  d.transfer = static_cast<uint8_t>(none(transfer) ? kUnspecified : transfer);
  return d;
}

}  // namespace platform::codec
