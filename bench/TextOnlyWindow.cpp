// A third yardstick for start-up: the bare window plus the texts the main window shows
// (its rows and its two text lines, in its font and places), drawn straight with
// QPainter: no controls at all. The font configuration is read on a thread of its own
// while the toolkit starts, as imagevcl does. So this is about the least any Qt program
// pays to put this window's text on the screen; bench/startup times it beside the bare
// window, which has no text.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <thread>

namespace {

class TextOnly : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.fillRect(5, 5, 747, 390, QColor(0x80, 0x80, 0x80));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    p.setFont(font);
    const int row = p.fontMetrics().height();
    const struct {
      int left, width;
      QStringList rows;
    } lists[] = {
        {190, 80, {"Center", "Stretch", "ScaleMin", "Mosaic", "None", "ScaleMax"}},
        {290, 80, {"clBlack", "clMaroon", "clGreen", "clOlive", "clNavy", "clPurple"}},
        {390,
         345,
         {"https://pngimg.com/file/uploads/kruzhki-s-pivom-v-rukah-900x377.png",
          "https://pngimg.com/file/uploads/bytovaja-tehnika.png",
          "https://pngimg.com/file/uploads/chernyj-noutbuk-900x696.png",
          "https://pngimg.com/file/uploads/chernyj-monitor-900x848.png",
          "https://pngimg.com/file/uploads/koshelek-1.png",
          "https://pngimg.com/file/uploads/naushniki.png"}},
    };
    for (const auto& l : lists) {
      p.fillRect(l.left, 405, l.width, 85, Qt::white);
      for (int i = 0; i < l.rows.size(); ++i)
        p.drawText(l.left + 2, 407 + i * row, l.width - 4, row, Qt::AlignVCenter, l.rows[i]);
    }
    p.fillRect(5, 519, 747, 15, QColor(0xC0, 0xDC, 0xC0));
    p.drawText(5, 519, 747, 15, Qt::AlignVCenter,
               QStringLiteral("INFO:   Width-255  Height-350  Count-0 "));
    p.drawText(25, 440, 160, 15, Qt::AlignVCenter, QStringLiteral("Zoom from type Center-100%"));
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::thread fonts([] { FcInit(); });
  QApplication app(argc, argv);
  fonts.join();
  TextOnly window;
  window.setWindowTitle(QStringLiteral("Text only"));
  window.resize(757, 539);
  window.move(130, 100);
  window.show();
  return app.exec();
}
