// The yardstick for start-up: the least a Qt widget program does to put a window of
// the main window's size on the screen, painted in one colour. bench/startup times it
// beside imagevcl.
#include <QApplication>

#include "GreyArea.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bench::GreyArea window;
  window.setWindowTitle(QStringLiteral("Bare"));
  window.resize(757, 539);
  window.move(130, 100);
  window.show();
  return app.exec();
}
