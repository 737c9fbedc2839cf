// The program's own pictures on Qt: the icon and the bitmaps of its compiled-in
// resources as the toolkit's pictures.

#include "platform/Resources.h"
#include "platform/qt/Backend.h"

#include <QImage>

#include "platform/Bitmap.h"
#include "platform/qt/IconRegistry.h"
#include "platform/qt/ResourceImages.h"

namespace platform {

IconHandle LoadIcon(std::string_view name) {
  return RegisterIcon(LoadIconResource(name));
}

BitmapHandle LoadBitmap(const char* resourceName) {
  QImage image = LoadBitmapResource(resourceName);
  if (image.isNull()) return 0;
  return HandOverBitmap(qt::BitmapOf(image.convertToFormat(QImage::Format_RGB32)));
}

}  // namespace platform
