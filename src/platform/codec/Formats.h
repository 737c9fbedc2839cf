#pragma once
// The registry of format units: which unit takes a body, by its first bytes.
//
// The units built into this library come first, in a fixed order; units from other
// libraries (the Qt readers) are registered at start-up and come after them, in the
// order registered. Lookups and decodes may run on any thread at the same time;
// register before the first decode.

#include <optional>
#include <span>
#include <vector>

#include "platform/codec/Decoder.h"

namespace platform::codec {

// Appends a unit that lives as long as the process. A unit already listed is not
// listed twice.
void RegisterFormat(const FormatDecoder& format);

// Every unit, in the order they are asked.
std::vector<const FormatDecoder*> RegisteredFormats();

// The first unit that recognises the body's first bytes (at most kSniffBytes of
// `head` are looked at), or null.
const FormatDecoder* FindFormat(std::span<const uint8_t> head);

// The whole body decoded by the unit that recognises it; nothing when no unit does
// or that unit cannot decode it.
std::optional<Picture> DecodeWhole(std::span<const uint8_t> body, const DecodeOptions& options);

}  // namespace platform::codec
