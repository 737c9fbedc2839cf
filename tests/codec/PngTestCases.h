#pragma once
// Decoding a body every way the PNG unit offers, for tests that need all of them to agree.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/codec/Decoder.h"
#include "platform/codec/png/PngDecoder.h"

namespace codec_test {

std::optional<platform::codec::Picture> DecodeWhole(std::span<const uint8_t> body,
                                                    const platform::codec::DecodeOptions& o = {});
// Fed in pieces of the given sizes (the rest in one piece), then finished.
std::optional<platform::codec::Picture> DecodeStream(std::span<const uint8_t> body,
                                                     platform::codec::PngInflate inflate,
                                                     const std::vector<size_t>& pieces,
                                                     const platform::codec::DecodeOptions& o = {});
bool SamePixels(const platform::codec::PixelBuffer& a, const platform::codec::PixelBuffer& b);

// The whole-body decoder with each engine, on the body and reusing it, and each stream
// decoder and split, give what the whole-body decoder gives by default (the same
// pixels, or nothing alike); empty when so, else what differed.
std::string DecodersAgree(std::span<const uint8_t> body,
                          const platform::codec::DecodeOptions& o = {}, bool everyByte = true);

}  // namespace codec_test
