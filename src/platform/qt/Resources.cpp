#include "platform/Resources.h"
#include "platform/qt/Backend.h"

#include <QImage>
#include <map>

#include "platform/Bitmap.h"
#include "platform/qt/IconRegistry.h"
#include "platform/qt/ResourceImages.h"

namespace platform {

IconHandle LoadIcon(std::string_view name) {
  return RegisterIcon(LoadIconResource(name));
}

namespace {
std::map<BitmapHandle, QImage>& Handed() {
  static std::map<BitmapHandle, QImage> handed;
  return handed;
}
BitmapHandle nextHandle = 1;
}  // namespace

BitmapHandle LoadBitmap(const char* resourceName) {
  QImage image = LoadBitmapResource(resourceName);
  if (image.isNull()) return 0;
  return HandOverBitmap(qt::BitmapOf(image.convertToFormat(QImage::Format_RGB32)));
}

BitmapHandle HandOverBitmap(const Bitmap& bitmap) {
  const BitmapHandle h = nextHandle++;
  Handed()[h] = qt::ImageOf(bitmap);
  return h;
}

Bitmap TakeBitmap(BitmapHandle handle) {
  auto it = Handed().find(handle);
  if (it == Handed().end()) return Bitmap();
  Bitmap b = qt::BitmapOf(std::move(it->second));
  Handed().erase(it);
  return b;
}

}  // namespace platform
