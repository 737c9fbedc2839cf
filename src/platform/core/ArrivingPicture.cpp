// The arriving picture's state and where it stands; its window, which paints it, is
// the backend's (qt/ArrivingWidget.cpp).

#include "platform/ArrivingPicture.h"

#include <algorithm>

namespace platform {

void ArrivingPicture::ShowRows(const Bitmap& picture, int rows, const Rect& dest, bool tiled) {
  picture_ = picture;
  rows_ = std::clamp(rows, 0, picture.Height());
  dest_ = dest;
  tiled_ = tiled;
  if (rows_ > 0) share_ = -1;
  Cover(rows_ > 0);
}

void ArrivingPicture::ShowShare(int permille) {
  if (rows_ > 0) return;
  share_ = std::clamp(permille, 0, 1000);
  Cover(false);
}

void ArrivingPicture::Cover(bool whole) {
  const Size area = Parent() != nullptr ? Parent()->ClientSize() : Size{Width(), Height()};
  if (whole)
    SetBounds(0, 0, area.width, area.height);
  else
    SetBounds(0, std::max(area.height - kBarHeight, 0), area.width,
              std::min(kBarHeight, area.height));
  Show();
  Repaint();
}

// The window paints all of itself.
void ArrivingPicture::ApplyColor() {}

}  // namespace platform
