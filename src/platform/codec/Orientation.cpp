#include "platform/codec/Orientation.h"

#include <cstring>
#include <utility>

namespace platform::codec {

namespace {

class TiffReader {
 public:
  explicit TiffReader(std::span<const uint8_t> bytes) : b_(bytes) {}
  bool Little() const { return little_; }
  void SetLittle(bool little) { little_ = little; }
  bool Has(size_t offset, size_t n) const { return offset <= b_.size() && n <= b_.size() - offset; }
  uint16_t U16(size_t o) const {
    return little_ ? static_cast<uint16_t>(b_[o] | b_[o + 1] << 8)
                   : static_cast<uint16_t>(b_[o] << 8 | b_[o + 1]);
  }
  uint32_t U32(size_t o) const {
    return little_ ? (uint32_t{b_[o]} | uint32_t{b_[o + 1]} << 8 | uint32_t{b_[o + 2]} << 16 |
                      uint32_t{b_[o + 3]} << 24)
                   : (uint32_t{b_[o]} << 24 | uint32_t{b_[o + 1]} << 16 | uint32_t{b_[o + 2]} << 8 |
                      uint32_t{b_[o + 3]});
  }

 private:
  std::span<const uint8_t> b_;
  bool little_ = true;
};

}  // namespace

int ExifOrientation(std::span<const uint8_t> exif) {
  static constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  if (exif.size() >= sizeof kExifHeader && std::memcmp(exif.data(), kExifHeader, 6) == 0)
    exif = exif.subspan(sizeof kExifHeader);
  TiffReader r(exif);
  if (!r.Has(0, 8)) return 1;
  if (exif[0] == 'I' && exif[1] == 'I') {
    r.SetLittle(true);
  } else if (exif[0] == 'M' && exif[1] == 'M') {
    r.SetLittle(false);
  } else {
    return 1;
  }
  if (r.U16(2) != 42) return 1;
  const size_t ifd = r.U32(4);
  if (!r.Has(ifd, 2)) return 1;
  const size_t entries = r.U16(ifd);
  for (size_t i = 0; i < entries; ++i) {
    const size_t e = ifd + 2 + i * 12;
    if (!r.Has(e, 12)) return 1;
    if (r.U16(e) != 0x0112) continue;
    // A SHORT, one of it, held in the entry itself.
    if (r.U16(e + 2) != 3 || r.U32(e + 4) < 1) return 1;
    const int value = r.U16(e + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

OrientedPlacement::OrientedPlacement(PixelBuffer& shown, int w, int h, int orientation) {
  const ptrdiff_t s = static_cast<ptrdiff_t>(shown.Stride());
  uint32_t* d = shown.Data();
  switch (orientation) {
    case 2:
      origin_ = d + (w - 1), columnStep_ = -1, rowStep_ = s;
      break;
    case 3:
      origin_ = d + (h - 1) * s + (w - 1), columnStep_ = -1, rowStep_ = -s;
      break;
    case 4:
      origin_ = d + (h - 1) * s, columnStep_ = 1, rowStep_ = -s;
      break;
    case 5:
      origin_ = d, columnStep_ = s, rowStep_ = 1;
      break;
    case 6:
      origin_ = d + (h - 1), columnStep_ = s, rowStep_ = -1;
      break;
    case 7:
      origin_ = d + (w - 1) * s + (h - 1), columnStep_ = -s, rowStep_ = -1;
      break;
    case 8:
      origin_ = d + (w - 1) * s, columnStep_ = -s, rowStep_ = 1;
      break;
    default:
      origin_ = d, columnStep_ = 1, rowStep_ = s;
      break;
  }
}

void OrientedPlacement::Put(int y, int x0, int dx, const uint32_t* pixels, int count) const {
  uint32_t* p = RowStart(y) + static_cast<ptrdiff_t>(x0) * columnStep_;
  const ptrdiff_t step = static_cast<ptrdiff_t>(dx) * columnStep_;
  for (int i = 0; i < count; ++i, p += step) *p = pixels[i];
}

PixelBuffer Orient(PixelBuffer stored, int orientation) {
  if (orientation < 2 || orientation > 8 || stored.Empty()) return stored;
  const int w = stored.Width(), h = stored.Height();
  PixelBuffer shown = OrientationSwapsSides(orientation) ? PixelBuffer::Allocate(h, w)
                                                         : PixelBuffer::Allocate(w, h);
  if (shown.Empty()) return shown;
  const OrientedPlacement place(shown, w, h, orientation);
  for (int y = 0; y < h; ++y) place.Put(y, 0, 1, stored.Row(y), w);
  return shown;
}

}  // namespace platform::codec
