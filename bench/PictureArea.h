#pragma once
// The picture area element as the main window has it, in a host window of the
// panel's size, shown so size changes and paints reach it as they happen.

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <string>

#include "elements/zvImageVCL.h"
#include "platform/Control.h"
#include "platform/PlacementRecord.h"
#include "platform/qt/Backend.h"
#include "runtime/Share.h"

namespace bench {

struct EventCount {
  int n = 0;
  void Receive(TData&, uint16_t) { ++n; }
};

class PictureArea {
 public:
  static constexpr uint32_t kGrey = 0x808080;

  PictureArea(int width, int height) {
    StartDispatch();
    window_->SetBounds(0, 0, width, height);
    image.Visible = true;
    image.Enabled = true;
    image.Width = width;
    image.Height = height;
    image.Align = 5;  // the panel fills the host, so resizing the host resizes it
    image.Color = kGrey;
    image.Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
    // A small start picture: what stands before the first load is not the large one.
    platform::Bitmap start(64, 64);
    start.FillRect({0, 0, 64, 64}, 0x00C800);
    image.Bitmap = platform::HandOverBitmap(start);
    image.Build();
    image.onResize = MakeLink<&EventCount::Receive>(0, resizes);
    image.onPaint = MakeLink<&EventCount::Receive>(0, paints);
    platform::qt::WidgetOf(window_)->show();
    // Paints reach the panel only once the window system has shown the window.
    for (int i = 0; i < 1000 && !Exposed(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (!Exposed()) QThread::msleep(1);
    }
    QCoreApplication::processEvents();
  }
  ~PictureArea() { StopDispatch(); }
  PictureArea(const PictureArea&) = delete;
  PictureArea& operator=(const PictureArea&) = delete;

  void Load(const std::string& address) {
    TData d;
    DataSetStr(d, address);
    image.doLoad(d, 3);
  }
  void Mode(int mode) {
    TData d;
    DataSetInt(d, mode);
    image.doViewMode(d, 2);
  }
  void Zoom(int percent) {
    TData d;
    DataSetInt(d, percent);
    image.doZoom(d, 4);
  }
  // Whether the source is still a reduced first decode, stretched over the picture's
  // own size while the whole one decodes.
  bool Reduced() const {
    QImage pixels;
    QRect into;
    return platform::Bitmap::Backend::Stretched(image.Source, &pixels, &into) &&
           pixels.size() != into.size();
  }
  // Runs the event loop until the whole picture behind a reduced one has taken its place
  // and been painted (at most 20 s); false when it did not come.
  bool WaitForWhole() {
    for (int i = 0; i < 20000 && Reduced(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      if (Reduced()) QThread::usleep(200);
    }
    if (Reduced()) return false;
    Paint();
    return true;
  }
  // The panel and the picture on it painted now, as the window system asks for it.
  void Paint() { platform::qt::WidgetOf(image.Panel)->repaint(); }
  void ResizeHost(int width, int height) { window_->SetBounds(0, 0, width, height); }
  // What the panel shows, read back through a separate render.
  uint32_t ShownPixel(int x, int y) const {
    return platform::qt::WidgetOf(image.Panel)->grab().toImage().pixel(x, y) & 0xFFFFFF;
  }

 private:
  bool Exposed() const {
    const QWindow* w = platform::qt::WidgetOf(window_)->windowHandle();
    return w != nullptr && w->isExposed();
  }

  // Declared before the element: the element refers to it while it is destroyed.
  std::unique_ptr<platform::WinControl> window_ = std::make_unique<platform::WinControl>(nullptr);
  platform::PlacementRecord record_{nullptr, window_.get()};

 public:
  TZVImageVCL image{&record_};
  EventCount resizes, paints;
};

}  // namespace bench
