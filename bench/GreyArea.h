#pragma once
// A widget painted in one grey, the colour of the picture area: what the start-up
// yardsticks put on the screen.
#include <QPainter>
#include <QWidget>

namespace bench {

class GreyArea : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
  }
};

}  // namespace bench
