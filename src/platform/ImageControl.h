#pragma once
// A control that shows a picture by five display flags: stretching, proportional
// scaling, centring, automatic sizing and transparency (the colour of the picture's
// bottom-left pixel shows the parent through).

#include "platform/Bitmap.h"
#include "platform/Control.h"

namespace platform {

class ImageControl : public Control {
 public:
  explicit ImageControl(Control* parent);
  ~ImageControl() override;

  // The picture shown. Draw on it through Picture() and call PictureChanged().
  const Bitmap& Picture() const { return picture_; }
  Bitmap& Picture() { return picture_; }
  void SetPicture(const Bitmap& picture);
  void PictureChanged();

  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool on);
  bool Center() const { return center_; }
  void SetCenter(bool on);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);

  // Where the picture lands in a client area of cw x ch, by the display rules.
  static Rect DestRect(int pw, int ph, int cw, int ch, bool stretch, bool proportional,
                       bool center);
  Rect DestRect() const;

  Slot<void()> OnClick;

 private:
  friend class ImageWidget;
  void Changed();  // automatic sizing, then a repaint
  // The window lets go of what it made from other pixels than the picture's now.
  void ForgetMadePictures();
  void ApplyColor() override;
  Bitmap picture_;
  bool stretch_ = false, proportional_ = false, center_ = false, autoSize_ = false,
       transparent_ = false;
};

}  // namespace platform
