#include "platform/codec/qt/QtReaderFormat.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/codec/FormatTable.h"
#include "platform/codec/Formats.h"
#include "platform/codec/PixelLimit.h"

namespace platform::codec {

namespace {

bool IsPng(std::span<const uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())
      .starts_with(kPngSignature);
}

// The TGA 2.0 footer: where it ends the body, the body is read as TGA, since the
// icon reader would otherwise take a TGA header for a cursor's.
bool EndsWithTgaFooter(std::span<const uint8_t> body) {
  static constexpr char kSignature[] = "TRUEVISION-XFILE.";  // with its NUL: 18 bytes
  return body.size() >= 18 + 26 &&
         std::memcmp(body.data() + body.size() - 18, kSignature, sizeof kSignature) == 0;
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
      if (EndsWithTgaFooter(body)) reader.setFormat("tga");
      // Turned as the EXIF orientation says, where the reader supports it.
      reader.setAutoTransform(true);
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
      PixelBuffer direct;
      QImage image;
      if (size.isValid() && announced == QImage::Format_RGB32 && reader.format() == "jpeg") {
        direct = PixelBuffer::Allocate(size.width(), size.height());
        if (direct.Empty()) return std::nullopt;
        image = QImage(reinterpret_cast<uchar*>(direct.Data()), size.width(), size.height(),
                       static_cast<qsizetype>(direct.Stride() * 4), announced);
      }
      if (!reader.read(&image) || image.isNull() ||
          !WithinPixelLimit(image.width(), image.height(), options))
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
