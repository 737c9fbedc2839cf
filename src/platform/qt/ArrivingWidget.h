#pragma once
// Inside the platform layer only: the window of an ArrivingPicture. It paints all of
// itself: the background, the rows that have come where the control places them, or
// the bar of the share received.

#include <QWidget>

namespace platform {

class ArrivingPicture;

class ArrivingWidget : public QWidget {
 public:
  explicit ArrivingWidget(ArrivingPicture* control);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  ArrivingPicture* control_;
};

}  // namespace platform
