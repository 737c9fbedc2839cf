#pragma once
// The program's own pictures from its compiled-in resources: the bitmaps and the
// group icons, in the layouts a Windows resource compiler would store them.

#include <QIcon>
#include <QImage>
#include <cstddef>
#include <string_view>

namespace platform {

// The bitmap resource of the program by name, as a QImage in Format_RGB32 (the
// fourth byte carries nothing); a null image when missing or malformed.
QImage LoadBitmapResource(std::string_view name);

// The group icon of the program by name with every image it lists; a null icon when
// missing.
QIcon LoadIconResource(std::string_view name);

// Decoders over raw bytes, used by the two above and by tests.
// A bitmap without file header: 32-bit and 24-bit BI_RGB, bottom-up or top-down.
QImage DecodeDib(const unsigned char* data, std::size_t size);
// A 32-bit icon image (colour, then the AND mask) -> Format_ARGB32 with its alpha.
QImage DecodeIconImage(const unsigned char* data, std::size_t size);

}  // namespace platform
