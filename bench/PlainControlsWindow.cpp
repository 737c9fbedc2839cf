// A second yardstick for start-up: a plain Qt program with the kinds of controls the
// main window has (a grey area, three lists with their rows, a slider, two labels),
// in their places, with no element network behind them. bench/startup times it beside
// imagevcl and the bare window, which tells what the controls themselves cost from
// what this program adds to them.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QWidget>

#include "GreyArea.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Plain controls"));
  window.resize(757, 539);
  window.move(130, 100);
  auto* area = new bench::GreyArea;
  area->setParent(&window);
  area->setGeometry(5, 5, 747, 390);
  const struct { int left, width, rows; } lists[] = {{190, 80, 6}, {290, 80, 50}, {390, 345, 9}};
  for (const auto& l : lists) {
    auto* list = new QListWidget(&window);
    list->setGeometry(l.left, 405, l.width, 85);
    for (int i = 0; i < l.rows; ++i) list->addItem(QStringLiteral("row %1").arg(i));
  }
  auto* slider = new QSlider(Qt::Horizontal, &window);
  slider->setGeometry(15, 405, 165, 30);
  slider->setRange(5, 300);
  slider->setValue(100);
  (new QLabel(QStringLiteral("INFO:"), &window))->setGeometry(5, 519, 747, 15);
  (new QLabel(QStringLiteral("Label2"), &window))->setGeometry(25, 440, 50, 15);
  window.show();
  return app.exec();
}
