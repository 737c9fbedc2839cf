#pragma once
// The formats the viewer decodes, one row each: how a body of the format begins, the
// file extensions and MIME types it goes by, the unit that decodes it and what that
// unit can do for it. Everything that knows formats reads this table: the decoder
// registry (a body's first bytes are matched against the rows in order, and the first
// row that matches names the unit), the folder filter and --help (the extensions), and
// the desktop entry (its MimeType list is printed from here at build time).
//
// Adding a format is one row in FormatTable.cpp (with a head of it among FormatsTest's
// cases), and one unit when no unit decodes it yet: a FormatDecoder (Decoder.h) with
// an id in DecoderUnit, built into the registry (Formats.cpp) or registered for its id
// at start-up by the library that has it (RegisterUnit). The registry, the folder
// filter, --help and the desktop entry need nothing more; the README names the
// extensions for people, so say it there too.
//
// Plain data and a few functions, with nothing else of the program: small tools link
// this alone.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform::codec {

// How many first bytes of a body are matched against the rows (fewer when the body is
// shorter): enough for every signature here.
constexpr size_t kSniffBytes = 64;

// The eight bytes every PNG begins with.
inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";

enum class DecoderUnit : uint8_t {
  kPng,        // our own PNG unit (png/)
  kHeif,       // HEIC through libheif, in the module "heif"
  kJxl,        // JPEG XL through libjxl, in the module "jxl"
  kJpeg,       // JPEG through libjpeg-turbo, in the module "jpeg"
  kTga,        // our own TGA unit (TgaFormat.h)
  kQtReaders,  // Qt's image readers (qt/), registered by the program that links them
  kWebp,       // WebP through libwebp, in the module "webp"
  kAvif,       // AVIF through libavif and dav1d, in the module "avif"
};

// What a unit can do for a format besides decoding a whole body to its first frame.
using Abilities = uint8_t;
inline constexpr Abilities kStreams = 1 << 0;  // decodes as the body arrives (StartStream)
inline constexpr Abilities kReduced = 1 << 1;  // decodes at a reduced size
inline constexpr Abilities kFrames = 1 << 2;   // counts frames, pages or images past the first

// Bytes that stand at an offset of a body.
struct BytesAt {
  size_t offset = 0;
  std::string_view bytes;  // empty: matches any body
};

// One way a format's bodies begin: both parts match.
struct Magic {
  BytesAt at;
  BytesAt alsoAt = {};
};

// Judges a head where its bytes alone cannot tell (brands, headers without a magic).
using Sniff = bool (*)(std::span<const uint8_t> head);

struct FormatRow {
  std::string_view name;
  // The head is of the format when one of these matches, or when `sniff` says so.
  std::span<const Magic> magics;
  Sniff sniff = nullptr;
  std::string_view extensions;  // lower case, separated by spaces
  std::string_view mimeTypes;   // separated by spaces
  DecoderUnit unit;
  Abilities abilities = 0;
};

// Every row, in the order heads are matched against them.
std::span<const FormatRow> FormatRows();

// Whether the head (a body's first bytes, any number of them) is of the row's format.
bool Matches(const FormatRow& row, std::span<const uint8_t> head);

// The first row whose format the head's first kSniffBytes are of, or null.
const FormatRow* FindFormatRow(std::span<const uint8_t> head);

// The words of a space-separated list of the table (extensions, MIME types).
std::vector<std::string_view> Words(std::string_view list);

}  // namespace platform::codec
