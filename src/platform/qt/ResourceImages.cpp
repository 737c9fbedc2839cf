#include "platform/qt/ResourceImages.h"

#include <QPixmap>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codec/FormatTable.h"
#include "runtime/Resources.h"

namespace platform {

namespace {

// Larger sides are taken for damage rather than pictures.
constexpr int64_t kMaxSide = 16384;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;

uint16_t U16(const unsigned char* p) {
  return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct InfoHeader {
  int64_t Width = 0;
  int64_t Height = 0;  // negative: rows stored top-down
  uint16_t BitCount = 0;
  uint64_t PixelOffset = 0;  // past the header and any colour table
};

// The fields both layouts share; false when the header does not fit, is not a plain
// uncompressed one, or has a side of no size or a silly one.
bool ReadInfoHeader(const unsigned char* data, std::size_t size, InfoHeader& h) {
  if (data == nullptr || size < kInfoHeaderSize) return false;
  const uint32_t headerSize = U32(data);
  if (headerSize < kInfoHeaderSize || headerSize > size) return false;
  h.Width = int32_t(U32(data + 4));
  h.Height = int32_t(U32(data + 8));
  const uint16_t planes = U16(data + 12);
  h.BitCount = U16(data + 14);
  const uint32_t compression = U32(data + 16);
  const uint32_t colorsUsed = U32(data + 32);
  if (planes != 1 || compression != kBiRgb) return false;
  if (h.Width <= 0 || h.Width > kMaxSide || h.Height == 0) return false;
  // Pictures of more than 8 bits may still carry a colour table as a hint; skip it.
  h.PixelOffset = uint64_t(headerSize) + uint64_t(colorsUsed) * 4;
  return h.PixelOffset <= size;
}

bool IsPng(const unsigned char* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size)
      .starts_with(codec::kPngSignature);
}

}  // namespace

QImage DecodeDib(const unsigned char* data, std::size_t size) {
  InfoHeader h;
  if (!ReadInfoHeader(data, size, h)) return {};
  if (h.BitCount != 24 && h.BitCount != 32) return {};
  const bool bottomUp = h.Height > 0;
  const int64_t rows = bottomUp ? h.Height : -h.Height;
  if (rows > kMaxSide) return {};
  const uint64_t stride = (uint64_t(h.Width) * h.BitCount + 31) / 32 * 4;
  if (stride * uint64_t(rows) > size - h.PixelOffset) return {};

  QImage image(int(h.Width), int(rows), QImage::Format_RGB32);
  if (image.isNull()) return {};
  const int bytesPerPixel = h.BitCount / 8;
  for (int64_t y = 0; y < rows; ++y) {
    const unsigned char* src =
        data + h.PixelOffset + stride * uint64_t(bottomUp ? rows - 1 - y : y);
    QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
    for (int64_t x = 0; x < h.Width; ++x, src += bytesPerPixel)
      dst[x] = qRgb(src[2], src[1], src[0]);
  }
  return image;
}

QImage DecodeIconImage(const unsigned char* data, std::size_t size) {
  InfoHeader h;
  if (!ReadInfoHeader(data, size, h)) return {};
  // The stored height counts the colour rows and the mask rows.
  if (h.BitCount != 32 || h.Height <= 0 || h.Height % 2 != 0) return {};
  const int64_t rows = h.Height / 2;
  if (rows > kMaxSide) return {};
  const uint64_t colorStride = uint64_t(h.Width) * 4;
  const uint64_t maskStride = (uint64_t(h.Width) + 31) / 32 * 4;
  if ((colorStride + maskStride) * uint64_t(rows) > size - h.PixelOffset) return {};

  const unsigned char* color = data + h.PixelOffset;
  const unsigned char* mask = color + colorStride * uint64_t(rows);
  // Icons made before alpha channels leave the fourth byte zero and mean the mask.
  bool hasAlpha = false;
  for (uint64_t i = 3; i < colorStride * uint64_t(rows) && !hasAlpha; i += 4)
    hasAlpha = color[i] != 0;

  QImage image(int(h.Width), int(rows), QImage::Format_ARGB32);
  if (image.isNull()) return {};
  for (int64_t y = 0; y < rows; ++y) {
    const uint64_t storedRow = uint64_t(rows - 1 - y);
    const unsigned char* src = color + colorStride * storedRow;
    const unsigned char* bits = mask + maskStride * storedRow;
    QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
    for (int64_t x = 0; x < h.Width; ++x, src += 4) {
      int alpha = src[3];
      if (!hasAlpha) alpha = (bits[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
      dst[x] = qRgba(src[2], src[1], src[0], alpha);
    }
  }
  return image;
}

QImage LoadBitmapResource(std::string_view name) {
  const res::Entry* e = res::Find(res::Bitmap, name);
  if (e == nullptr) return {};
  return DecodeDib(e->Data, e->Size);
}

QIcon LoadIconResource(std::string_view name) {
  const res::Entry* group = res::Find(res::GroupIcon, name);
  constexpr std::size_t kHeader = 6, kEntry = 14;
  if (group == nullptr || group->Size < kHeader) return {};
  const unsigned char* p = group->Data;
  if (U16(p) != 0 || U16(p + 2) != 1) return {};
  const std::size_t count = U16(p + 4);
  if (kHeader + count * kEntry > group->Size) return {};

  QIcon icon;
  for (std::size_t i = 0; i < count; ++i) {
    const uint16_t id = U16(p + kHeader + i * kEntry + 12);
    const res::Entry* e = res::Find(res::Icon, std::to_string(id));
    if (e == nullptr) continue;
    QImage image;
    // Large icons may be kept as PNG inside the resource.
    if (IsPng(e->Data, e->Size)) {
      if (e->Size <= std::size_t(INT_MAX)) image = QImage::fromData(e->Data, int(e->Size), "PNG");
    } else {
      image = DecodeIconImage(e->Data, e->Size);
    }
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace platform
