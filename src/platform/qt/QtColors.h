#pragma once
// Inside the platform layer only: colour values to and from the toolkit's colours.

#include <QColor>
#include <cstdint>

namespace platform {
QColor ToQColor(uint32_t color);  // system colours resolved from the palette now
uint32_t FromQColor(const QColor& c);
}  // namespace platform
