#pragma once
// Inside the platform layer only: the window of an ImageControl. It paints the
// control's picture by its display rules over the parent (it fills no background of
// its own) and keeps the scaled and masked versions of the picture between paints.

#include <QImage>
#include <QWidget>
#include <cstdint>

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
  const QImage& Scaled(const QImage& source, int64_t pictureKey, int width, int height,
                       bool transparent);

  ImageControl* control_;
  bool pressed_ = false;

  // The picture converted or masked, for the picture with key sourceKey_.
  QImage source_;
  int64_t sourceKey_ = 0;
  bool sourceMasked_ = false;
  // The source halved `reducedLevel_` times, to scale from when the destination is
  // much smaller: a resize then rescales from a picture near its own size.
  QImage reduced_;
  int64_t reducedKey_ = 0;
  int reducedLevel_ = 0;
  bool reducedMasked_ = false;
  // The source scaled to the destination size.
  QImage scaled_;
  int64_t scaledKey_ = 0;
  bool scaledMasked_ = false;
};

}  // namespace platform
