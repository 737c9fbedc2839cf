#include "platform/codec/FormatTable.h"

#include <algorithm>

namespace platform::codec {

namespace {

using namespace std::string_view_literals;

std::string_view Text(std::span<const uint8_t> head) {
  return {reinterpret_cast<const char*>(head.data()), head.size()};
}

uint32_t ReadBigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// An `ftyp` box first (size, 'ftyp', major brand, minor version, compatible brands...)
// whose major or a compatible brand inside the box is one of `brands`.
bool HasBrand(std::span<const uint8_t> head, std::span<const std::string_view> brands) {
  if (head.size() < 16 || Text(head).substr(4, 4) != "ftyp") return false;
  const size_t boxSize = ReadBigEndian32(head.data());
  if (boxSize < 16) return false;
  auto known = [&](size_t at) {
    return std::find(brands.begin(), brands.end(), Text(head).substr(at, 4)) != brands.end();
  };
  if (known(8)) return true;
  const size_t end = std::min(boxSize, head.size());
  for (size_t at = 16; at + 4 <= end; at += 4)
    if (known(at)) return true;
  return false;
}

constexpr std::string_view kAvifBrands[] = {"avif", "avis"};
constexpr std::string_view kHeifBrands[] = {"avif", "avis", "heic", "heix", "heim",
                                            "heis", "hevc", "hevx", "mif1", "msf1"};

bool LooksLikeAvif(std::span<const uint8_t> head) {
  return HasBrand(head, kAvifBrands);
}

// Any HEIF image brand; AVIF's row comes first and takes its own.
bool LooksLikeHeif(std::span<const uint8_t> head) {
  return HasBrand(head, kHeifBrands);
}

// A cursor's directory: reserved 0, type 2, then at least one image. A TGA header
// begins the same way but has no count there (its colour map's first index, 0 when it
// has none).
bool LooksLikeCursor(std::span<const uint8_t> head) {
  return head.size() >= 6 && Text(head).substr(0, 4) == "\0\0\2\0"sv && (head[4] | head[5]) != 0;
}

// Qt's XBM reader wants the `_bits[]` line, which a long name pushes past any head, so
// the first line is judged: "#define NAME_width DIGITS".
bool LooksLikeXbm(std::span<const uint8_t> head) {
  const std::string_view text = Text(head);
  constexpr std::string_view kDefine = "#define ";
  if (!text.starts_with(kDefine)) return false;
  const size_t lineEnd = text.find('\n');
  if (lineEnd == std::string_view::npos) return false;
  const std::string_view line = text.substr(0, lineEnd);
  const size_t width = line.find("_width ");
  if (width == std::string_view::npos || width <= kDefine.size()) return false;
  const std::string_view digits = line.substr(width + 7);
  return !digits.empty() && digits.find_first_not_of("0123456789 \r") == std::string_view::npos;
}

// TGA has no magic (its footer, where there is one, ends the body), so a head is judged
// by its header: an image type the format defines with a depth that type has, a colour
// map where the type needs one, no interleaving, neither side zero. Without a colour
// map the map's first index and length are zero, which keeps out a cursor's directory
// (its count stands there) and a small WBMP (its height does).
bool LooksLikeTga(std::span<const uint8_t> head) {
  if (head.size() < 18) return false;
  const uint32_t mapType = head[1], type = head[2], entryBits = head[7], depth = head[16];
  const uint32_t mapLength = head[5] | head[6] << 8;
  const uint32_t width = head[12] | head[13] << 8, height = head[14] | head[15] << 8;
  if (width == 0 || height == 0 || (head[17] & 0xC0) != 0) return false;
  if (mapType == 0) {
    if ((head[3] | head[4] | head[5] | head[6]) != 0) return false;
  } else if (mapType != 1 || mapLength == 0 ||
             (entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32)) {
    return false;
  }
  switch (type) {
    case 1:  // colour-mapped
    case 9:
      return mapType == 1 && (depth == 8 || depth == 16);
    case 2:  // true colour
    case 10:
      return depth == 15 || depth == 16 || depth == 24 || depth == 32;
    case 3:  // grey
    case 11:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// WBMP has no magic, and Qt's reader knows its bodies only when it sees all of them
// (their size must match the header), so a head is judged here: type 0, fixed header
// 0, then the width and the height as multi-byte integers, neither zero.
bool LooksLikeWbmp(std::span<const uint8_t> head) {
  if (head.size() < 4 || head[0] != 0 || head[1] != 0) return false;
  size_t at = 2;
  for (int side = 0; side < 2; ++side) {
    uint32_t value = 0;
    for (int bytes = 0;; ++bytes) {
      if (at >= head.size() || bytes == 4) return false;
      const uint8_t b = head[at++];
      value = value << 7 | (b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
    if (value == 0) return false;
  }
  return true;
}

constexpr Magic kPngMagic[] = {{{0, kPngSignature}}};
constexpr Magic kJpegMagic[] = {{{0, "\xFF\xD8"}}};
constexpr Magic kGifMagic[] = {{{0, "GIF87a"}}, {{0, "GIF89a"}}};
constexpr Magic kBmpMagic[] = {{{0, "BM"}}};
constexpr Magic kWebpMagic[] = {{{0, "RIFF"}, {8, "WEBP"}}};
// Classic and big TIFF, in either byte order.
constexpr Magic kTiffMagic[] = {
    {{0, "II*\0"sv}}, {{0, "MM\0*"sv}}, {{0, "II+\0"sv}}, {{0, "MM\0+"sv}}};
constexpr Magic kIcoMagic[] = {{{0, "\0\0\1\0"sv}}};
// Plain and raw bitmaps, grey maps and pixmaps.
constexpr Magic kPnmMagic[] = {{{0, "P1"}}, {{0, "P2"}}, {{0, "P3"}},
                               {{0, "P4"}}, {{0, "P5"}}, {{0, "P6"}}};
constexpr Magic kXpmMagic[] = {{{0, "/* XPM"}}};
constexpr Magic kIcnsMagic[] = {{{0, "icns"}}};
constexpr Magic kMngMagic[] = {{{0, "\x8AMNG\r\n\x1A\n"}}};
// A bare codestream, or the container's signature box.
constexpr Magic kJxlMagic[] = {{{0, "\xFF\x0A"}}, {{0, "\0\0\0\x0CJXL \r\n\x87\n"sv}}};

using enum DecoderUnit;

// Formats with a signature that nothing else begins with come first; those whose heads
// have little or no magic of their own (icons, any-maps, XBM, TGA, WBMP) after them, so
// that no other format's head is taken for theirs (a HEIF file's first box can begin
// like a WBMP or an icon header). Rows of the Qt readers may still match the same head
// (a TGA header can pass for a cursor's); there Qt picks the reader from the body.
constexpr FormatRow kRows[] = {
    {"PNG", kPngMagic, nullptr, "png", "image/png", kPng, kStreams | kFrames},
    {"JPEG", kJpegMagic, nullptr, "jpg jpeg jpe jfif", "image/jpeg", DecoderUnit::kJpeg, kReduced},
    {"GIF", kGifMagic, nullptr, "gif", "image/gif", kQtReaders, kFrames},
    {"BMP", kBmpMagic, nullptr, "bmp dib", "image/bmp", kQtReaders},
    {"WebP", kWebpMagic, nullptr, "webp", "image/webp", kWebp, kFrames},
    {"TIFF", kTiffMagic, nullptr, "tif tiff", "image/tiff", kQtReaders, kFrames},
    {"ICNS", kIcnsMagic, nullptr, "icns", "image/x-icns", kQtReaders, kFrames},
    // Qt's MNG reader knows its frames only once it has read them all.
    {"MNG", kMngMagic, nullptr, "mng", "image/x-mng", kQtReaders},
    {"AVIF", {}, &LooksLikeAvif, "avif", "image/avif", kAvif, kFrames},
    {"HEIF", {}, &LooksLikeHeif, "heic heif", "image/heif image/heic", kHeif, kFrames},
    {"JPEG XL", kJxlMagic, nullptr, "jxl", "image/jxl", kJxl, kFrames},
    {"ICO", kIcoMagic, nullptr, "ico", "image/vnd.microsoft.icon", kQtReaders, kFrames},
    {"CUR", {}, &LooksLikeCursor, "cur", "image/x-win-bitmap", kQtReaders, kFrames},
    {"PNM", kPnmMagic, nullptr, "pbm pgm ppm pnm",
     "image/x-portable-bitmap image/x-portable-graymap image/x-portable-pixmap "
     "image/x-portable-anymap",
     kQtReaders},
    {"XBM", {}, &LooksLikeXbm, "xbm", "image/x-xbitmap", kQtReaders},
    {"XPM", kXpmMagic, nullptr, "xpm", "image/x-xpixmap", kQtReaders},
    {"TGA", {}, &LooksLikeTga, "tga", "image/x-tga", kTga},
    {"WBMP", {}, &LooksLikeWbmp, "wbmp", "image/vnd.wap.wbmp", kQtReaders},
};

bool PartMatches(const BytesAt& part, std::span<const uint8_t> head) {
  return part.offset + part.bytes.size() <= head.size() &&
         Text(head).substr(part.offset, part.bytes.size()) == part.bytes;
}

}  // namespace

std::span<const FormatRow> FormatRows() {
  return kRows;
}

bool Matches(const FormatRow& row, std::span<const uint8_t> head) {
  for (const Magic& magic : row.magics)
    if (PartMatches(magic.at, head) && PartMatches(magic.alsoAt, head)) return true;
  return row.sniff != nullptr && row.sniff(head);
}

const FormatRow* FindFormatRow(std::span<const uint8_t> head) {
  head = head.first(std::min(head.size(), kSniffBytes));
  for (const FormatRow& row : kRows)
    if (Matches(row, head)) return &row;
  return nullptr;
}

std::vector<std::string_view> Words(std::string_view list) {
  std::vector<std::string_view> words;
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::min(list.find(' ', at), list.size());
    if (end > at) words.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

}  // namespace platform::codec
