#include "platform/PictureDecoder.h"
#include "platform/qt/Backend.h"
#include "platform/qt/QtColors.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <atomic>
#include <utility>

namespace platform {

namespace {
std::atomic<int> allocationLimitMB{1024};
}  // namespace

struct DecodedPicture::State {
  bool decoded = false;
  uint32_t frames = 0;
  int width = 0;
  int height = 0;
  // The first frame; turned into the form it is drawn fastest from on the first draw.
  mutable QImage image;
};

DecodedPicture::DecodedPicture() : s_(std::make_unique<State>()) {}
DecodedPicture::~DecodedPicture() = default;

void DecodedPicture::SetAllocationLimitMB(int mb) {
  allocationLimitMB = mb;
  QImageReader::setAllocationLimit(mb);
}

std::unique_ptr<DecodedPicture> DecodedPicture::FromBytes(std::string bytes) {
  std::unique_ptr<DecodedPicture> picture(new DecodedPicture());
  State& s = *picture->s_;
  if (bytes.empty()) return picture;
  try {
    QImage image;
    int count = 0;
    {
      // Read straight from the caller's bytes: no copy of a large file.
      const QByteArray data =
          QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
      QBuffer buffer;
      buffer.setData(data);
      if (!buffer.open(QIODevice::ReadOnly)) return picture;
      // The limit is Qt's own and shared by the process; ours holds for every decode.
      const int limitMB = allocationLimitMB;
      QImageReader::setAllocationLimit(limitMB);
      QImageReader reader(&buffer);
      reader.setAutoTransform(false);
      // Counted first: some readers (TIFF) count only from the start of the data.
      count = reader.imageCount();
      // Refuse from the header alone where the format tells its size, whichever
      // reader plug-in it is: the frame is drawn from 32 bits a pixel.
      const QSize size = reader.size();
      if (limitMB > 0 && size.isValid() &&
          int64_t{size.width()} * size.height() * 4 > (int64_t{limitMB} << 20))
        return picture;
      image = reader.read();
    }
    // The encoded form is of no more use once the frame is out.
    std::string().swap(bytes);
    if (image.isNull()) return picture;
    s.decoded = true;
    s.frames = count > 0 ? static_cast<uint32_t>(count) : 1u;
    s.width = image.width();
    s.height = image.height();
    s.image = std::move(image);
  } catch (...) {
    // Out of memory while decoding: a picture that did not decode.
    s = State();
  }
  return picture;
}

int DecodedPicture::FrameDimensionsCount() const {
  return s_->decoded ? 1 : 0;
}
uint32_t DecodedPicture::FrameCount() const {
  return s_->frames;
}
int DecodedPicture::Width() const {
  return s_->width;
}
int DecodedPicture::Height() const {
  return s_->height;
}

bool DecodedPicture::DrawOver(Bitmap& target) const {
  if (!s_->decoded || target.Empty() || s_->image.isNull()) return false;
  try {
    QImage& image = s_->image;
    // Premultiplied alpha is what the painter blends from without converting on every
    // draw; a picture with no alpha is copied as it is, in the target's own form.
    const QImage::Format fast =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != fast) image.convertTo(fast);
    if (image.isNull()) return false;  // the conversion ran out of memory
    uint32_t background = 0;
    if (image.size() == QSize(target.Width(), target.Height()) &&
        target.UniformColor(&background)) {
      // The picture over a plain colour is the colour put under the picture: done in
      // the decoded pixels themselves, which then become the target's.
      if (image.hasAlphaChannel()) {
        QPainter under(&image);
        under.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        under.fillRect(image.rect(), ToQColor(background));
        if (!under.end()) return false;
        // Every pixel is opaque now: the same bits read as plain 32-bit pixels.
        image.reinterpretAsFormat(QImage::Format_RGB32);
      }
      target = qt::BitmapOf(std::move(image));
      image = QImage();
      return true;
    }
    QPainter painter(&qt::ImageOf(target));
    if (!painter.isActive()) return false;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, image);
    const bool drawn = painter.end();
    // Drawn once; the pixels are not needed again and are as large as the picture.
    image = QImage();
    return drawn;
  } catch (...) {
    return false;
  }
}

}  // namespace platform
