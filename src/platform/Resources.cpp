#include "platform/Resources.h"

#include <QImage>
#include <map>

#include "platform/Bitmap.h"
#include "platform/IconRegistry.h"
#include "platform/ResourceImages.h"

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
  return HandOverBitmap(Bitmap(image.convertToFormat(QImage::Format_RGB32)));
}

BitmapHandle HandOverBitmap(const Bitmap& bitmap) {
  const BitmapHandle h = nextHandle++;
  Handed()[h] = bitmap.Image();
  return h;
}

Bitmap TakeBitmap(BitmapHandle handle) {
  auto it = Handed().find(handle);
  if (it == Handed().end()) return Bitmap();
  Bitmap b(it->second);
  Handed().erase(it);
  return b;
}

}  // namespace platform
