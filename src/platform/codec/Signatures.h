#pragma once
// How the formats kept in modules of their own are known by their first bytes,
// without loading their libraries.

#include <cstdint>
#include <span>

namespace platform::codec {

// An `ftyp` box first whose major or a compatible brand is one of the HEIF image
// brands (avif, heic, heix, mif1, ...).
bool LooksLikeHeif(std::span<const uint8_t> head);
// A JPEG XL codestream (FF 0A) or the JPEG XL container's signature box.
bool LooksLikeJxl(std::span<const uint8_t> head);

}  // namespace platform::codec
