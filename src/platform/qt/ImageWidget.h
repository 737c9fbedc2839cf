#pragma once
// Inside the platform layer only: the window of an ImageControl. It paints the
// control's picture by its display rules over the parent (it fills no background of
// its own). A scaled picture is resampled straight from its source for the part in
// view only, so a picture zoomed far beyond the window costs no more than the window,
// and a picture's first paint keeps no copy of it; the transparent display keeps a
// masked version of the whole picture to resample from.

#include <QImage>
#include <QRect>
#include <QWidget>
#include <cstdint>

#include "platform/qt/Resampler.h"

namespace platform {

class ImageControl;

class ImageWidget : public QWidget {
 public:
  explicit ImageWidget(ImageControl* control);
  // The picture changed: what was made from other pixels goes (a picture handed
  // back with the same pixels keeps its scaled copy). Key 0: pixels still to be made.
  void PictureChanged(int64_t key);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  // The picture at its own size in a format the painter blits directly; with
  // transparency, its transparent colour already has alpha 0.
  const QImage& Source(const QImage& picture, bool transparent);
  // What a paint of `source` under `placement` reads from: the source, or its level
  // while that is still a reduction (the placement then made the level's).
  const QImage& ReadFrom(const QImage& source, Resampler::Placement* placement);

  ImageControl* control_;
  bool pressed_ = false;

  // The picture converted or masked, for the picture with key sourceKey_.
  QImage source_;
  int64_t sourceKey_ = 0;
  bool sourceMasked_ = false;
  // The source at a quarter of each side, to reduce from when a target pixel covers
  // four or more source pixels each way: those paints then read a sixteenth of the
  // source. Made once per source, for every mode and zoom.
  QImage level_;
  int64_t levelKey_ = 0;
  // The scaled picture painted last, and the part of it in view from its second
  // paint on, in control coordinates.
  int64_t paintedKey_ = 0;
  QImage rendered_;
  QRect renderedRect_;
  int64_t renderedKey_ = 0;
  Resampler::Placement renderedPlacement_;
};

}  // namespace platform
