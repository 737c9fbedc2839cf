// The image control's display rules: where the picture lands for each combination of
// its flags, and automatic sizing. Its window, which paints by these rules, is the
// backend's (qt/ImageWidget.cpp).

#include "platform/ImageControl.h"

namespace platform {

void ImageControl::SetPicture(const Bitmap& picture) {
  picture_ = picture;
  PictureChanged();
}

void ImageControl::PictureChanged() {
  ForgetMadePictures();
  Changed();
}

void ImageControl::SetStretch(bool on) {
  stretch_ = on;
  Changed();
}

void ImageControl::SetProportional(bool on) {
  proportional_ = on;
  Changed();
}

void ImageControl::SetCenter(bool on) {
  center_ = on;
  Changed();
}

void ImageControl::SetAutoSize(bool on) {
  autoSize_ = on;
  Changed();
}

void ImageControl::SetTransparent(bool on) {
  transparent_ = on;
  Changed();
}

void ImageControl::Changed() {
  const int pw = picture_.Width(), ph = picture_.Height();
  // Given as one rectangle, so both sides are kept for when an alignment lets go.
  if (autoSize_ && pw > 0 && ph > 0) SetBounds(Left(), Top(), pw, ph);
  Invalidate();
}

// The window paints no background: the parent's colour is what shows around and
// through the picture.
void ImageControl::ApplyColor() {}

Rect ImageControl::DestRect(int pw, int ph, int cw, int ch, bool stretch, bool proportional,
                            bool center) {
  int w = pw, h = ph;
  if (stretch || (proportional && (pw > cw || ph > ch))) {
    if (proportional && pw > 0 && ph > 0) {
      const double a = static_cast<double>(pw) / ph;
      if (pw > ph) {
        w = cw;
        h = static_cast<int>(cw / a);
        if (h > ch) {
          h = ch;
          w = static_cast<int>(ch * a);
        }
      } else {
        h = ch;
        w = static_cast<int>(ch * a);
        if (w > cw) {
          w = cw;
          h = static_cast<int>(cw / a);
        }
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  Rect r{0, 0, w, h};
  if (center) {
    r.left = (cw - w) / 2;
    r.top = (ch - h) / 2;
  }
  return r;
}

Rect ImageControl::DestRect() const {
  const Size c = ClientSize();
  return DestRect(picture_.Width(), picture_.Height(), c.width, c.height, stretch_, proportional_,
                  center_);
}

}  // namespace platform
