#include "platform/codec/qt/QtReaderFormat.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/codec/ColorConversion.h"
#include "platform/codec/FormatTable.h"
#include "platform/codec/Formats.h"
#include "platform/codec/PixelLimit.h"
#include "platform/codec/WebpLayout.h"

namespace platform::codec {

namespace {

bool IsPng(std::span<const uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())
      .starts_with(kPngSignature);
}

// The bytes as a QByteArray without a copy; they must outlive it.
QByteArray Borrow(std::span<const uint8_t> bytes) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size()));
}

// Qt's own limit (whole MiB, process-wide) guards readers that do not tell their size
// before they decode. It is written only when a decode asks for another limit than the
// one in force, so decodes that share one limit never write it while others read it.
void ApplyQtAllocationLimit(int64_t maxPixelBytes) {
  static std::mutex mutex;
  const int64_t mb = std::clamp<int64_t>((maxPixelBytes + (1 << 20) - 1) >> 20, 1, INT_MAX);
  const std::lock_guard lock(mutex);
  if (QImageReader::allocationLimit() != mb) QImageReader::setAllocationLimit(static_cast<int>(mb));
}

// Bytes of a body, read with every offset checked: past the end reads as zero.
class HeaderBytes {
 public:
  explicit HeaderBytes(std::span<const uint8_t> bytes) : b_(bytes) {}
  size_t Size() const { return b_.size(); }
  bool Has(size_t at, size_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  uint32_t U8(size_t at) const { return at < b_.size() ? b_[at] : 0; }
  uint32_t Be16(size_t at) const { return U8(at) << 8 | U8(at + 1); }
  uint32_t Le16(size_t at) const { return U8(at) | U8(at + 1) << 8; }
  uint32_t Le24(size_t at) const { return Le16(at) | U8(at + 2) << 16; }
  uint32_t Le32(size_t at) const { return Le24(at) | U8(at + 3) << 24; }
  bool Is(size_t at, std::string_view text) const {
    return Has(at, text.size()) && std::memcmp(b_.data() + at, text.data(), text.size()) == 0;
  }

 private:
  std::span<const uint8_t> b_;
};

// What a reader takes besides Qt's image and the copy: `canvas`, where the reader's
// image is not of the size it tells (a GIF's screen).
struct ReaderMemory {
  uint64_t working = 0;
  uint64_t canvasWidth = 0, canvasHeight = 0;
};

// libjpeg's memory from the frame header and the first scan's: a progressive or
// multi-scan picture is decoded into a coefficient buffer of the whole picture first.
ReaderMemory JpegMemory(const HeaderBytes& b) {
  ReaderMemory m;
  uint64_t width = 0, height = 0;
  bool progressive = false, haveFrame = false;
  int components = 0, hMax = 1, vMax = 1;
  int h[4] = {}, v[4] = {};
  for (size_t at = 2; b.Has(at, 4);) {
    if (b.U8(at) != 0xFF) return m;
    const uint32_t marker = b.U8(at + 1);
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    const size_t length = b.Be16(at + 2);
    if (length < 2) return m;
    const size_t data = at + 4;
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !haveFrame) {
      haveFrame = true;
      progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      height = b.Be16(data + 1);
      width = b.Be16(data + 3);
      m.canvasWidth = width;
      m.canvasHeight = height;
      components = static_cast<int>(b.U8(data + 5));
      for (int c = 0; c < components && c < 4; ++c) {
        h[c] = std::max<int>(1, static_cast<int>(b.U8(data + 7 + 3 * c) >> 4));
        v[c] = std::max<int>(1, static_cast<int>(b.U8(data + 7 + 3 * c) & 15));
        hMax = std::max(hMax, h[c]);
        vMax = std::max(vMax, v[c]);
      }
    } else if (marker == 0xDA) {
      if (!haveFrame) return m;
      const int inScan = static_cast<int>(b.U8(data));
      // A few rows of samples for any picture: the decoded, upsampled and converted rows.
      m.working = width * 256;
      if (progressive || inScan < components) {
        for (int c = 0; c < components && c < 4; ++c) {
          const uint64_t blocksAcross = (width * h[c] + hMax * 8 - 1) / (hMax * 8);
          const uint64_t blocksDown = (height * v[c] + vMax * 8 - 1) / (vMax * 8);
          m.working += (blocksAcross + h[c] - 1) / h[c] * h[c] * ((blocksDown + v[c] - 1) / v[c]) *
                       v[c] * 128;
        }
      }
      return m;
    }
    at += 2 + length;
  }
  return m;
}

// libwebp's memory for a WebP's first frame (WebpLayout.h), and Qt's: it reads the body
// into a copy, and composes an animation on a canvas of its own from a frame image.
ReaderMemory WebpMemory(std::span<const uint8_t> body) {
  const WebpLayout l = ReadWebpLayout(body);
  ReaderMemory m;
  m.canvasWidth = l.canvasWidth;
  m.canvasHeight = l.canvasHeight;
  m.working = AddBytes(body.size(), LibwebpFrameBytes(l));
  if (l.animated)
    m.working =
        AddBytes(m.working, (l.canvasWidth * l.canvasHeight + l.frameWidth * l.frameHeight) * 4);
  return m;
}

// Qt's GIF reader draws on an image of the screen's size, unless the screen is over
// ten times the first frame (and over 200 pixels), when it takes the frame's extent;
// a frame to be restored after it is shown has what it covers copied aside first.
ReaderMemory GifMemory(const HeaderBytes& b) {
  ReaderMemory m;
  uint64_t screenW = b.Le16(6), screenH = b.Le16(8);
  size_t at = 13;
  if (b.U8(10) & 0x80) at += 3 * (size_t{2} << (b.U8(10) & 7));
  int disposal = 0;
  while (b.Has(at, 1)) {
    const uint32_t introducer = b.U8(at);
    if (introducer == 0x2C) {
      const uint64_t left = b.Le16(at + 1), top = b.Le16(at + 3);
      const uint64_t w = b.Le16(at + 5), h = b.Le16(at + 7);
      if (screenW / 10 > std::max<uint64_t>(w, 200)) screenW = left + w;
      if (screenH / 10 > std::max<uint64_t>(h, 200)) screenH = top + h;
      m.canvasWidth = std::max(screenW, left + w);
      m.canvasHeight = std::max(screenH, top + h);
      if (disposal == 3) m.working = w * h * 4;
      return m;
    }
    if (introducer != 0x21 || !b.Has(at, 3)) return m;
    if (b.U8(at + 1) == 0xF9 && b.U8(at + 2) >= 1)
      disposal = static_cast<int>(b.U8(at + 3) >> 2 & 7);
    // The extension's sub-blocks, to the empty one.
    at += 2;
    while (b.Has(at, 1) && b.U8(at) != 0) at += 1 + b.U8(at);
    ++at;
  }
  return m;
}

// libtiff's memory for the first directory: one decoded strip or tile at a time (one a
// sample for separate planes), and the compressed data it reads, at most the body.
ReaderMemory TiffMemory(const HeaderBytes& b) {
  ReaderMemory m;
  m.working = b.Size();
  const bool little = b.Is(0, "II");
  auto u16 = [&](size_t at) { return little ? b.Le16(at) : b.Be16(at); };
  auto u32 = [&](size_t at) { return little ? b.Le32(at) : (b.Be16(at) << 16 | b.Be16(at + 2)); };
  if (u16(2) != 42) return m;  // BigTIFF: the body and the image alone
  const size_t ifd = u32(4);
  if (!b.Has(ifd, 2)) return m;
  uint64_t width = 0, height = 0, bits = 1, samples = 1, rowsPerStrip = UINT32_MAX, tileW = 0,
           tileH = 0, planar = 1;
  for (size_t i = 0, n = u16(ifd); i < n && b.Has(ifd + 2 + i * 12, 12); ++i) {
    const size_t e = ifd + 2 + i * 12;
    const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    // A SHORT or LONG held in the entry; BitsPerSample's first value wherever it is.
    uint64_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (tag == 258 && count > (type == 3 ? 2u : 1u) && b.Has(u32(e + 8), 2))
      value = u16(u32(e + 8));
    switch (tag) {
      case 256:
        m.canvasWidth = width = value;
        break;
      case 257:
        m.canvasHeight = height = value;
        break;
      case 258:
        bits = value;
        break;
      case 277:
        samples = value;
        break;
      case 278:
        rowsPerStrip = value;
        break;
      case 284:
        planar = value;
        break;
      case 322:
        tileW = value;
        break;
      case 323:
        tileH = value;
        break;
      default:
        break;
    }
  }
  const uint64_t perPixel = planar == 2 ? bits : samples * bits;  // bits a plane holds
  uint64_t unit = tileW > 0 && tileH > 0
                      ? MulBytes(MulBytes(tileW, tileH), perPixel) / 8
                      : MulBytes(MulBytes(std::min(rowsPerStrip, height), width), perPixel) / 8;
  if (planar == 2) unit = MulBytes(unit, samples);
  m.working = AddBytes(m.working, unit);
  return m;
}

// Bytes of a Qt image of this size and form (4 a pixel when the form is unknown, or
// not one Qt knows: a reader may announce anything for a damaged header): rows of
// whole 32-bit words.
uint64_t QtImageBytes(uint64_t width, uint64_t height, QImage::Format format) {
  const bool known = format > QImage::Format_Invalid && format < QImage::NImageFormats;
  const uint64_t bits =
      std::max<uint64_t>(known ? QImage::toPixelFormat(format).bitsPerPixel() : 32, 1);
  return MulBytes((MulBytes(width, bits) + 31) / 32 * 4, height);
}

// Rows converted by Qt at a time for the formats copied through a conversion: the one
// transient copy stays this small, whatever the picture's size.
constexpr int kStripRows = 64;

// The decoded frame as PixelBuffer words. The three 32-bit forms readers give most
// are copied word by word; every other form goes through Qt's own conversion one strip
// of rows at a time.
PixelBuffer ToPixelBuffer(const QImage& image) {
  const int width = image.width(), height = image.height();
  PixelBuffer pixels = PixelBuffer::Allocate(width, height);
  if (pixels.Empty()) return pixels;
  const QImage::Format format = image.format();
  if (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32 ||
      format == QImage::Format_ARGB32) {
    for (int y = 0; y < height; ++y) {
      const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
      uint32_t* out = pixels.Row(y);
      if (format == QImage::Format_ARGB32_Premultiplied) {
        std::memcpy(out, in, static_cast<size_t>(width) * 4);
      } else if (format == QImage::Format_RGB32) {
        for (int x = 0; x < width; ++x) out[x] = in[x] | 0xFF000000u;
      } else {
        for (int x = 0; x < width; ++x) out[x] = Premultiply(in[x]);
      }
    }
    return pixels;
  }
  for (int top = 0; top < height; top += kStripRows) {
    const int rows = std::min(kStripRows, height - top);
    // The strip's rows in place, read-only, then converted: Qt's converters handle
    // every form (indexed, grey, 16-bit, float) the same way for a part as for the whole.
    QImage strip(image.constScanLine(top), width, rows, image.bytesPerLine(), format);
    if (!image.colorTable().isEmpty()) strip.setColorTable(image.colorTable());
    const QImage converted = strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (converted.isNull()) return PixelBuffer();
    for (int y = 0; y < rows; ++y)
      std::memcpy(pixels.Row(top + y), converted.constScanLine(y), static_cast<size_t>(width) * 4);
  }
  return pixels;
}

// Everything a decode of this body takes, as the header tells it (see the header).
// Sides the reader does not tell (it may fail to, for a picture over Qt's own limit) are
// taken from the header where this unit reads it; zero when neither knows them.
uint64_t MemoryNeeded(std::span<const uint8_t> body, QSize size, QImage::Format announced,
                      bool straight, bool turned) {
  const HeaderBytes b(body);
  const FormatRow* row = FindFormatRow(body);
  const std::string_view format = row != nullptr ? row->name : std::string_view();
  ReaderMemory m;
  if (format == "JPEG") {
    m = JpegMemory(b);
  } else if (format == "WebP") {
    m = WebpMemory(body);
  } else if (format == "GIF") {
    m = GifMemory(b);
  } else if (format == "TIFF") {
    m = TiffMemory(b);
  }
  const uint64_t shownWidth = size.isValid() ? size.width() : m.canvasWidth;
  const uint64_t shownHeight = size.isValid() ? size.height() : m.canvasHeight;
  if (shownWidth == 0 || shownHeight == 0) return 0;
  const uint64_t width = std::max(shownWidth, m.canvasWidth);
  const uint64_t height = std::max(shownHeight, m.canvasHeight);
  const uint64_t qtImage = QtImageBytes(width, height, announced);
  const uint64_t copy = PixelBufferBytes(shownWidth, shownHeight);
  // Straight into the words, Qt's image is the copy; a turn is a copy of Qt's image.
  uint64_t need = straight ? copy : AddBytes(qtImage, copy);
  if (turned) need = AddBytes(need, qtImage);
  return AddBytes(need, m.working);
}

}  // namespace

std::optional<Picture> QtReaderFormat::Decode(std::span<const uint8_t> body,
                                              const DecodeOptions& options) const {
  if (IsPng(body)) return std::nullopt;
  return DecodeAnyFormat(body, options);
}

std::optional<Picture> QtReaderFormat::DecodeAnyFormat(std::span<const uint8_t> body,
                                                       const DecodeOptions& options) {
  if (body.empty() || options.maxPixelBytes <= 0) return std::nullopt;
  try {
    Picture picture;
    {
      QBuffer buffer;
      buffer.setData(Borrow(body));
      if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
      ApplyQtAllocationLimit(options.maxPixelBytes);
      QImageReader reader(&buffer);
      // Turned as the EXIF orientation says, where the reader supports it.
      reader.setAutoTransform(true);
      // Refused first from the header as this unit reads it, before the reader reads it
      // (Qt's WebP reader makes an animation's canvas as it counts the frames). A JPEG is
      // taken as written straight into the words; the reader says below.
      const bool jpeg = FindFormatRow(body) != nullptr && FindFormatRow(body)->name == "JPEG";
      if (!PictureBudget(options).Fits(
              MemoryNeeded(body, QSize(), QImage::Format_Invalid, jpeg, false)))
        return std::nullopt;
      // Counted first: some readers (TIFF) count only from the start of the data.
      const int count = reader.imageCount();
      // Refused from the header alone where the format tells its size.
      const QSize size = reader.size();
      if (size.isValid() && !WithinPixelLimit(size.width(), size.height(), options))
        return std::nullopt;
      // Qt's JPEG reader reuses an image of the size and form it announces when it is
      // given one: it then writes straight into the buffer, and no copy is made. Only
      // JPEG: other readers treat a given image in ways of their own (TIFF rewrites it).
      const QImage::Format announced = reader.imageFormat();
      const QByteArray readerFormat = reader.format();  // asked before the read moves on
      const bool straight =
          size.isValid() && announced == QImage::Format_RGB32 && readerFormat == "jpeg";
      if (!PictureBudget(options).Fits(
              MemoryNeeded(body, size, announced, straight,
                           reader.transformation() != QImageIOHandler::TransformationNone)))
        return std::nullopt;
      PixelBuffer direct;
      QImage image;
      if (straight) {
        direct = PixelBuffer::Allocate(size.width(), size.height());
        if (direct.Empty()) return std::nullopt;
        image = QImage(reinterpret_cast<uchar*>(direct.Data()), size.width(), size.height(),
                       static_cast<qsizetype>(direct.Stride() * 4), announced);
      }
      if (!reader.read(&image) || image.isNull() ||
          !WithinPixelLimit(image.width(), image.height(), options))
        return std::nullopt;
      // The colours the file describes (a TIFF's profile, say), as Qt read them. Not a
      // PNG's: Qt makes a colour space of its gamma chunks too, and a PNG comes here only to
      // be decoded as it stands, as the reference the PNG unit is checked against.
      ColorDescription colors;
      if (readerFormat != "png") {
        const QByteArray icc = image.colorSpace().iccProfile();
        colors.icc.assign(icc.begin(), icc.end());
      }
      const bool alpha = image.hasAlphaChannel();
      // A reader that told no size: its image and the copy at least.
      if (direct.Empty() &&
          !PictureBudget(options).Fits(AddBytes(static_cast<uint64_t>(image.sizeInBytes()),
                                                PixelBufferBytes(image.width(), image.height()))))
        return std::nullopt;
      if (!direct.Empty() && image.constBits() == reinterpret_cast<const uchar*>(direct.Data()) &&
          image.format() == announced && image.size() == size) {
        image = QImage();  // lets go of the buffer it wrote to
        picture.pixels = std::move(direct);
        // RGB32's unused byte is 0xFF by Qt's rule; held to it all the same.
        for (int y = 0; y < picture.pixels.Height(); ++y) {
          uint32_t* row = picture.pixels.Row(y);
          for (int x = 0; x < picture.pixels.Width(); ++x) row[x] |= 0xFF000000u;
        }
      } else {
        // Turned, or another form than announced: the reader made an image of its own,
        // and the buffer it was given is of no more use, unless the image still uses it.
        if (image.constBits() != reinterpret_cast<const uchar*>(direct.Data()))
          direct = PixelBuffer();
        picture.pixels = ToPixelBuffer(image);
        if (picture.pixels.Empty()) return std::nullopt;
      }
      if (const auto conversion = ColorConversion::Find(
              colors, options.display,
              alpha ? RowLayout::kPremultipliedWords : RowLayout::kOpaqueWords))
        for (int y = 0; y < picture.pixels.Height(); ++y)
          conversion->Convert(picture.pixels.Row(y), picture.pixels.Row(y),
                              static_cast<size_t>(picture.pixels.Width()));
      picture.frames = count > 0 ? static_cast<uint32_t>(count) : 1u;
      // The reader and the decoded frame end here, before the background goes under.
    }
    if (options.background) ComposeOver(picture.pixels, *options.background);
    return picture;
  } catch (...) {
    // Out of memory while decoding: a picture that did not decode.
    return std::nullopt;
  }
}

void QtReaderFormat::Register() {
  static const QtReaderFormat instance;
  static std::once_flag once;
  std::call_once(once, [] { RegisterUnit(DecoderUnit::kQtReaders, instance); });
}

}  // namespace platform::codec
