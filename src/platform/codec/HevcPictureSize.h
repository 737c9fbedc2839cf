#pragma once
// The size of the pictures an HEVC stream codes, read from its sequence parameter set:
// enough to tell, before anything is decoded, how large the picture is.

#include <cstdint>
#include <optional>
#include <span>

namespace platform::codec {

struct HevcSize {
  uint32_t width = 0;  // luma samples, before the conformance window's crop
  uint32_t height = 0;
};

// `nal` is one NAL unit from its two-byte header on, without a start code. The coded
// size when it is a sequence parameter set that reads that far; nothing otherwise (any
// other kind of unit, or one cut or malformed before the size).
std::optional<HevcSize> HevcPictureSize(std::span<const uint8_t> nal);

}  // namespace platform::codec
