#include "platform/codec/TgaFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/codec/PixelLimit.h"

namespace platform::codec {

namespace {

constexpr size_t kHeaderBytes = 18;
// The 2.0 footer ends the body: the extension area's offset, the developer area's,
// then the signature with its NUL.
constexpr size_t kFooterBytes = 26;
constexpr char kSignature[] = "TRUEVISION-XFILE.";
constexpr size_t kExtensionBytes = 495;
constexpr size_t kAttributesTypeAt = 494;
// Rows decoded between two looks at the cancel flag.
constexpr uint32_t kRowsBetweenCancelChecks = 16;

uint32_t Le16(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

uint32_t Le32(const uint8_t* p) {
  return Le16(p) | Le16(p + 2) << 16;
}

enum class Alpha : uint8_t { kNone, kStraight, kPremultiplied };

// How the bytes of a pixel, or of a colour-map entry, hold it.
enum class Layout : uint8_t {
  kIndex8,
  kIndex16,
  kRgb15,   // x-5-5-5, little-endian
  kArgb16,  // 1-5-5-5, the top bit alpha
  kBgr24,
  kBgra32,
  kGrey8,
  kGreyAlpha16,  // grey, then alpha
};

bool HoldsAlpha(Layout layout) {
  return layout == Layout::kArgb16 || layout == Layout::kBgra32 || layout == Layout::kGreyAlpha16;
}

// A colour layout for a pixel or map entry of `bits`; false for a size the format has not.
bool ColourLayout(uint32_t bits, Layout& layout) {
  switch (bits) {
    case 15:
      layout = Layout::kRgb15;
      return true;
    case 16:
      layout = Layout::kArgb16;
      return true;
    case 24:
      layout = Layout::kBgr24;
      return true;
    case 32:
      layout = Layout::kBgra32;
      return true;
    default:
      return false;
  }
}

struct Header {
  size_t idLength = 0;
  uint32_t mapType = 0, imageType = 0;
  uint32_t mapFirst = 0, mapLength = 0, mapEntryBits = 0;
  uint32_t width = 0, height = 0, depth = 0, descriptor = 0;

  explicit Header(const uint8_t* h)
      : idLength(h[0]),
        mapType(h[1]),
        imageType(h[2]),
        mapFirst(Le16(h + 3)),
        mapLength(Le16(h + 5)),
        mapEntryBits(h[7]),
        width(Le16(h + 12)),
        height(Le16(h + 14)),
        depth(h[16]),
        descriptor(h[17]) {}

  bool RunLength() const { return (imageType & 8) != 0; }
  bool ColourMapped() const { return (imageType & 7) == 1; }
  bool RightToLeft() const { return (descriptor & 0x10) != 0; }
  bool TopDown() const { return (descriptor & 0x20) != 0; }
  size_t MapBytes() const {
    return mapType == 1 ? size_t{mapLength} * ((mapEntryBits + 7) / 8) : 0;
  }
};

// The pixel's layout as the image type and depth give it; false for a kind the format
// does not define (or the old interleaved rows, which 2.0 gave up).
bool PixelLayout(const Header& h, Layout& layout) {
  if (h.mapType > 1 || (h.descriptor & 0xC0) != 0) return false;
  switch (h.imageType) {
    case 1:
    case 9:
      if (h.mapType != 1 || h.mapLength == 0) return false;
      layout = h.depth == 8 ? Layout::kIndex8 : Layout::kIndex16;
      return h.depth == 8 || h.depth == 16;
    case 2:
    case 10:
      return ColourLayout(h.depth, layout);
    case 3:
    case 11:
      layout = h.depth == 8 ? Layout::kGrey8 : Layout::kGreyAlpha16;
      return h.depth == 8 || h.depth == 16;
    default:
      return false;
  }
}

// Whether the file's alpha is to be read, and how: as the extension area's attributes
// type says where the footer leads to one that says, else by the descriptor's alpha bits.
Alpha AlphaOf(std::span<const uint8_t> body, const Header& h) {
  if (body.size() >= kHeaderBytes + kFooterBytes &&
      std::memcmp(body.data() + body.size() - sizeof kSignature, kSignature, sizeof kSignature) ==
          0) {
    const size_t footer = body.size() - kFooterBytes;
    const size_t extension = Le32(body.data() + footer);
    if (extension >= kHeaderBytes && extension <= footer && footer - extension >= kExtensionBytes &&
        Le16(body.data() + extension) >= kExtensionBytes) {
      switch (body[extension + kAttributesTypeAt]) {
        case 0:  // no alpha
        case 1:  // undefined data, to be ignored
        case 2:  // undefined data, to be kept
          return Alpha::kNone;
        case 3:
          return Alpha::kStraight;
        case 4:
          return Alpha::kPremultiplied;
        default:  // reserved values say nothing
          break;
      }
    }
  }
  return (h.descriptor & 0x0F) != 0 ? Alpha::kStraight : Alpha::kNone;
}

uint32_t Expand5(uint32_t v) {
  return v << 3 | v >> 2;
}

uint32_t Word(uint32_t a, uint32_t r, uint32_t g, uint32_t b, Alpha alpha) {
  switch (alpha) {
    case Alpha::kStraight:
      return Premultiply(a << 24 | r << 16 | g << 8 | b);
    case Alpha::kPremultiplied:
      // Colour held to alpha, so that no data makes a word whose colour exceeds it.
      return a << 24 | std::min(r, a) << 16 | std::min(g, a) << 8 | std::min(b, a);
    case Alpha::kNone:
      break;
  }
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// The word of one pixel or map entry of a colour or grey layout; `alpha` is kNone for
// a layout that holds none.
uint32_t ColourWord(const uint8_t* p, Layout layout, Alpha alpha) {
  switch (layout) {
    case Layout::kRgb15:
    case Layout::kArgb16: {
      const uint32_t v = Le16(p);
      return Word(v & 0x8000 ? 255 : 0, Expand5(v >> 10 & 31), Expand5(v >> 5 & 31),
                  Expand5(v & 31), alpha);
    }
    case Layout::kBgr24:
    case Layout::kBgra32:
      return Word(layout == Layout::kBgra32 ? p[3] : 255, p[2], p[1], p[0], alpha);
    case Layout::kGrey8:
    case Layout::kGreyAlpha16:
      return Word(layout == Layout::kGreyAlpha16 ? p[1] : 255, p[0], p[0], p[0], alpha);
    case Layout::kIndex8:
    case Layout::kIndex16:
      break;
  }
  return 0;
}

// The image data's rows of pixels in file order: read in place when uncompressed,
// unpacked into a row of their own when run-length coded, where a packet may run on
// into the next row.
class PixelRows {
 public:
  PixelRows(std::span<const uint8_t> data, size_t pixelBytes, const Header& h, uint8_t* row)
      : data_(data),
        pixelBytes_(pixelBytes),
        width_(h.width),
        runLength_(h.RunLength()),
        row_(row),
        pixelsLeft_(uint64_t{h.width} * h.height) {}

  // The next row's pixels, or null where the data ends before it or a packet runs past
  // the picture's last pixel.
  const uint8_t* Next() {
    const size_t rowBytes = width_ * pixelBytes_;
    if (!runLength_) {
      if (data_.size() - at_ < rowBytes) return nullptr;
      const uint8_t* row = data_.data() + at_;
      at_ += rowBytes;
      return row;
    }
    for (size_t filled = 0; filled < width_;) {
      if (packetLeft_ == 0 && !StartPacket()) return nullptr;
      const size_t n = std::min(packetLeft_, width_ - filled);
      uint8_t* to = row_ + filled * pixelBytes_;
      if (repeated_ != nullptr) {
        for (size_t i = 0; i < n; ++i, to += pixelBytes_) std::memcpy(to, repeated_, pixelBytes_);
      } else {
        std::memcpy(to, data_.data() + at_, n * pixelBytes_);
        at_ += n * pixelBytes_;
      }
      filled += n;
      packetLeft_ -= n;
    }
    return row_;
  }

 private:
  // Reads a packet's head and checks that all of it is there and within the picture.
  bool StartPacket() {
    if (at_ >= data_.size()) return false;
    const uint8_t head = data_[at_++];
    packetLeft_ = (head & 0x7Fu) + 1;
    if (packetLeft_ > pixelsLeft_) return false;
    pixelsLeft_ -= packetLeft_;
    const size_t available = data_.size() - at_;
    if (head & 0x80) {
      if (available < pixelBytes_) return false;
      repeated_ = data_.data() + at_;
      at_ += pixelBytes_;
    } else {
      if (available / pixelBytes_ < packetLeft_) return false;
      repeated_ = nullptr;
    }
    return true;
  }

  std::span<const uint8_t> data_;
  size_t at_ = 0;
  size_t pixelBytes_;
  size_t width_;
  bool runLength_;
  uint8_t* row_;
  uint64_t pixelsLeft_;                // not yet covered by a packet
  size_t packetLeft_ = 0;              // of the packet under way
  const uint8_t* repeated_ = nullptr;  // the pixel a run packet repeats; null in a raw packet
};

// A row of pixels as words, mirrored when `reversed`.
template <typename WordOf>
void StoreRow(const uint8_t* in, size_t pixelBytes, uint32_t* out, size_t width, bool reversed,
              WordOf wordOf) {
  if (reversed) {
    for (size_t x = width; x-- > 0; in += pixelBytes) out[x] = wordOf(in);
  } else {
    for (size_t x = 0; x < width; ++x, in += pixelBytes) out[x] = wordOf(in);
  }
}

}  // namespace

std::optional<Picture> TgaFormat::Decode(std::span<const uint8_t> body,
                                         const DecodeOptions& options) const {
  if (body.size() < kHeaderBytes) return std::nullopt;
  const Header h(body.data());
  Layout layout{};
  if (!PixelLayout(h, layout) || !WithinPixelLimit(h.width, h.height, options)) return std::nullopt;
  const size_t pixelBytes = (h.depth + 7) / 8;
  const size_t dataAt = kHeaderBytes + h.idLength + h.MapBytes();
  if (dataAt > body.size()) return std::nullopt;
  // A body too short for the pixels it declares is refused before they are allocated:
  // uncompressed, each pixel's bytes; run-length coded, a packet's head and one pixel
  // for every 128 pixels at least.
  const uint64_t pixels = uint64_t{h.width} * h.height;
  const uint64_t least =
      h.RunLength() ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
  if (body.size() - dataAt < least) return std::nullopt;
  const Alpha alpha = AlphaOf(body, h);

  // The colour map, and the layout its entries have.
  Layout entryLayout = Layout::kBgr24;
  if (h.ColourMapped() && !ColourLayout(h.mapEntryBits, entryLayout)) return std::nullopt;

  PictureBudget budget(options);
  const uint64_t mapBytes = h.ColourMapped() ? uint64_t{h.mapLength} * 4 : 0;
  const uint64_t rowBytes = h.RunLength() ? uint64_t{h.width} * pixelBytes : 0;
  if (!budget.Take(AddBytes(PixelBufferBytes(h.width, h.height), AddBytes(mapBytes, rowBytes))))
    return std::nullopt;

  try {
    std::vector<uint32_t> map;
    if (h.ColourMapped()) {
      const Alpha entryAlpha = HoldsAlpha(entryLayout) ? alpha : Alpha::kNone;
      const size_t entryBytes = (h.mapEntryBits + 7) / 8;
      const uint8_t* entry = body.data() + kHeaderBytes + h.idLength;
      map.resize(h.mapLength);
      for (uint32_t& word : map) {
        word = ColourWord(entry, entryLayout, entryAlpha);
        entry += entryBytes;
      }
    }
    const Alpha pixelAlpha = HoldsAlpha(layout) ? alpha : Alpha::kNone;

    Picture picture;
    picture.pixels = PixelBuffer::Allocate(static_cast<int>(h.width), static_cast<int>(h.height));
    if (picture.pixels.Empty()) return std::nullopt;
    std::vector<uint8_t> unpacked(rowBytes);
    PixelRows rows(body.subspan(dataAt), pixelBytes, h, unpacked.data());
    bool outsideMap = false;
    auto mapped = [&](uint32_t index) {
      // Indices below the first entry wrap round to far outside the map.
      index -= h.mapFirst;
      if (index >= map.size()) {
        outsideMap = true;
        return 0u;
      }
      return map[index];
    };
    for (uint32_t r = 0; r < h.height; ++r) {
      if (r % kRowsBetweenCancelChecks == 0 && options.Cancelled()) return std::nullopt;
      const uint8_t* in = rows.Next();
      if (in == nullptr) return std::nullopt;
      uint32_t* out = picture.pixels.Row(static_cast<int>(h.TopDown() ? r : h.height - 1 - r));
      const bool reversed = h.RightToLeft();
      if (layout == Layout::kIndex8) {
        StoreRow(in, 1, out, h.width, reversed, [&](const uint8_t* p) { return mapped(p[0]); });
      } else if (layout == Layout::kIndex16) {
        StoreRow(in, 2, out, h.width, reversed, [&](const uint8_t* p) { return mapped(Le16(p)); });
      } else {
        StoreRow(in, pixelBytes, out, h.width, reversed,
                 [&](const uint8_t* p) { return ColourWord(p, layout, pixelAlpha); });
      }
      if (outsideMap) return std::nullopt;
    }
    if (options.background) ComposeOver(picture.pixels, *options.background);
    return picture;
  } catch (...) {
    // Out of memory: a picture that did not decode.
    return std::nullopt;
  }
}

}  // namespace platform::codec
