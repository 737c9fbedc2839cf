#pragma once
// What a picture area shows while a load's body arrives, above the picture it shows
// otherwise: once rows of the new picture are decoded, the area in its background colour
// with those rows placed as the view mode places the whole picture; before that, only a
// thin bar along the area's bottom, filled by the share of the body received. It goes
// with the wait, and what was under it shows again as it was.

#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/Control.h"
#include "platform/Geometry.h"

namespace platform {

class ArrivingPicture : public Control {
 public:
  static constexpr int kBarHeight = 3;

  // Over `parent`'s client area, above its other children; nothing shows until told.
  // `background`: a colour value.
  ArrivingPicture(Control* parent, uint32_t background);
  ~ArrivingPicture() override;

  // The first `rows` rows of `picture` where the whole picture goes: stretched into
  // `dest` (the whole picture's place, whatever the size of `picture`), or with `tiled`
  // repeated at dest's size from the area's corner. The bar goes.
  void ShowRows(const Bitmap& picture, int rows, const Rect& dest, bool tiled);
  // `permille` of the body received, shown by the bar while no row is.
  void ShowShare(int permille);

  bool ShowsRows() const { return rows_ > 0; }
  int Share() const { return share_; }  // -1: no bar
  uint32_t Background() const { return background_; }
  const Bitmap& Picture() const { return picture_; }
  int Rows() const { return rows_; }
  const Rect& Dest() const { return dest_; }
  bool Tiled() const { return tiled_; }

 private:
  void ApplyColor() override;
  void Cover(bool whole);  // over the parent's client area, or its bottom strip
  const uint32_t background_;
  Bitmap picture_;
  int rows_ = 0;
  Rect dest_{};
  bool tiled_ = false;
  int share_ = -1;
};

}  // namespace platform
