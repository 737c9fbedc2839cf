#pragma once
// The registry of format units: a body's first bytes are matched against the table of
// formats (FormatTable.h), and the unit the first matching row names decodes it.
//
// The units built into this library (our PNG and TGA units, and the HEIF, JPEG XL and
// JPEG units in modules loaded by their first picture) are there from the start; a unit
// from another library (the Qt readers) is registered for its id at start-up, and a
// program may put a unit of its own in place of any (the viewer sends most units to its
// decoder process). Lookups and decodes may run on any thread at the same time;
// register before the first decode.

#include <optional>
#include <span>

#include "platform/codec/Decoder.h"
#include "platform/codec/FormatTable.h"

namespace platform::codec {

// Lets `unit`, which lives as long as the process, decode the rows that name `id`.
// False, and nothing changes, when `id` has a unit already.
bool RegisterUnit(DecoderUnit id, const FormatDecoder& unit);

// Lets `unit`, which lives as long as the process, decode the rows that name `id` in
// place of the unit that did, if one did.
void ReplaceUnit(DecoderUnit id, const FormatDecoder& unit);

// The unit for the rows that name `id`, or null while none is registered.
const FormatDecoder* UnitFor(DecoderUnit id);

struct FormatMatch {
  const FormatRow* row = nullptr;       // the first row the head matches
  const FormatDecoder* unit = nullptr;  // the unit it names, when there is one
};

// The row for a body's first bytes (at most kSniffBytes of `head` are looked at) and
// its unit; both null when the head is of no format in the table.
FormatMatch FindFormat(std::span<const uint8_t> head);

// The whole body decoded by the unit its row names; nothing when no row matches, no
// unit is there for it, or that unit cannot decode it.
std::optional<Picture> DecodeWhole(std::span<const uint8_t> body, const DecodeOptions& options);

}  // namespace platform::codec
