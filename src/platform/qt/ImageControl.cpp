// The image control's window on Qt: the widget that paints the picture by the
// control's display rules.

#include "platform/ImageControl.h"
#include "platform/qt/Backend.h"

#include "platform/qt/ImageWidget.h"

namespace platform {

ImageControl::ImageControl(Control* parent)
    : Control(qt::WindowFor(new ImageWidget(this)), parent) {}

ImageControl::~ImageControl() = default;

void ImageControl::ForgetMadePictures() {
  static_cast<ImageWidget*>(qt::WidgetOf(this))->PictureChanged(picture_.CacheKey());
}

}  // namespace platform
