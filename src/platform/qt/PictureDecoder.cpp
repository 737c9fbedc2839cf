// A decoded picture on Qt: its pixels as the toolkit's picture without a copy, the
// toolkit's readers (in the decoder program) in the registry of formats, and the
// picture drawn with its alpha over a bitmap.

#include "platform/PictureDecoder.h"
#include "platform/qt/Backend.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "platform/core/DecodedPictureState.h"
#include "platform/qt/QtColors.h"
#include "platform/remote/RemoteFormat.h"

namespace platform {

Bitmap PixelsAsBitmap(codec::PixelBuffer pixels, bool opaque) {
  if (pixels.Empty()) return Bitmap();
  // The buffer itself goes with the image: the last copy of the image to end frees the
  // memory as it came (the heap, or the decoder process's pixels mapped here).
  auto owner = std::make_unique<codec::PixelBuffer>(std::move(pixels));
  QImage image(
      reinterpret_cast<uchar*>(owner->Data()), owner->Width(), owner->Height(),
      static_cast<qsizetype>(owner->Stride() * 4),
      opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied,
      [](void* buffer) {
        const std::unique_ptr<codec::PixelBuffer> ends(static_cast<codec::PixelBuffer*>(buffer));
      },
      owner.get());
  if (image.isNull()) return Bitmap();  // Qt took nothing: the buffer is still ours
  (void)owner.release();
  return qt::BitmapOf(std::move(image));
}

Bitmap StretchedBitmap(codec::PixelBuffer pixels, int width, int height) {
  const Bitmap reduced = PixelsAsBitmap(std::move(pixels), true);
  if (reduced.Empty()) return Bitmap();
  return Bitmap::Backend::StretchedFrom(qt::ImageOf(reduced), width, height);
}

void RunOnToolkitThread(std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr) QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

void RegisterToolkitFormats() {
  // The toolkit's readers, and every other unit but PNG's, decode in the decoder
  // program, where a given-up load can end the decode at once.
  remote::RemoteFormat::RegisterDecoderUnits();
}

bool DecodedPicture::DrawOver(Bitmap& target) const {
  if (!s_->decoded || target.Empty()) return false;
  try {
    uint32_t plain = 0;
    const bool overPlain =
        target.Width() == s_->width && target.Height() == s_->height && target.UniformColor(&plain);
    if (s_->standIn && overPlain && plain == s_->background) {
      // The reduced picture, over the colour it was decoded over: the whole one follows.
      target = std::move(s_->image);
      s_->image = Bitmap();
      s_->standIn = false;
      return true;
    }
    // Anything else is drawn from the whole picture, waited for if still decoding.
    if (s_->whole) s_->TakeWhole();
    if (s_->image.Empty()) return false;
    QImage& image = qt::ImageOf(s_->image);
    if (overPlain) {
      // Over a plain colour of its size: the picture already over that colour, or an
      // opaque one, is the result itself; one with alpha gets the colour put under it
      // in its own pixels.
      if (s_->background && *s_->background != plain) {
        // Loaded over another colour: its pixels are opaque, drawn as they are.
      } else if (image.hasAlphaChannel()) {
        QPainter under(&image);
        under.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        under.fillRect(image.rect(), ToQColor(plain));
        if (!under.end()) return false;
        // Every pixel is opaque now: the same bits read as plain 32-bit pixels.
        image.reinterpretAsFormat(QImage::Format_RGB32);
      }
      target = std::move(s_->image);
      s_->image = Bitmap();
      return true;
    }
    QPainter painter(&qt::ImageOf(target));
    if (!painter.isActive()) return false;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, image);
    const bool drawn = painter.end();
    // Drawn once; the pixels are not needed again and are as large as the picture.
    s_->image = Bitmap();
    return drawn;
  } catch (...) {
    return false;
  }
}

}  // namespace platform
