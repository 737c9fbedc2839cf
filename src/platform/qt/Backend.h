#pragma once
// Inside the platform layer only: how the Qt backend reaches the toolkit's side of the
// controls and pictures that the elements see only by their platform face.

#include <QImage>
#include <QWidget>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/Control.h"

namespace platform {

struct Control::Backend {
  static Window* WindowFor(QWidget* widget) { return reinterpret_cast<Window*>(widget); }
  static QWidget* Widget(const Control* c) { return reinterpret_cast<QWidget*>(c->window_); }
  static QWidget* Client(const Control* c) { return reinterpret_cast<QWidget*>(c->client_); }
  // Extra widgets whose events count as the control's own (a list's viewport).
  static void AlsoWatch(Control* c, QWidget* widget);
  // A control with an inner area where its children go.
  static void SetClient(Control* c, QWidget* client);
};

struct Bitmap::Backend {
  // The toolkit's picture; asking for it makes the pixels.
  static const QImage& Image(const Bitmap& b);
  static QImage& Image(Bitmap& b);
  static Bitmap From(const QImage& image);
  static Bitmap From(QImage&& image);
  // True while the picture is `source` stretched over its whole canvas into `into`,
  // its pixels not yet made.
  static bool Stretched(const Bitmap& b, QImage* source, QRect* into);
  // A width x height picture that is `source` stretched over it, its pixels made only
  // when someone looks at them.
  static Bitmap StretchedFrom(const QImage& source, int width, int height);
};

namespace qt {

inline Control::Window* WindowFor(QWidget* widget) {
  return Control::Backend::WindowFor(widget);
}
inline QWidget* WidgetOf(const Control* c) {
  return Control::Backend::Widget(c);
}
inline QWidget* WidgetOf(const Control& c) {
  return Control::Backend::Widget(&c);
}
template <typename T>
QWidget* WidgetOf(const std::unique_ptr<T>& c) {
  return Control::Backend::Widget(c.get());
}
inline QWidget* ClientOf(const Control* c) {
  return Control::Backend::Client(c);
}
inline QWidget* ClientOf(const Control& c) {
  return Control::Backend::Client(&c);
}
inline const QImage& ImageOf(const Bitmap& b) {
  return Bitmap::Backend::Image(b);
}
inline QImage& ImageOf(Bitmap& b) {
  return Bitmap::Backend::Image(b);
}
inline Bitmap BitmapOf(const QImage& image) {
  return Bitmap::Backend::From(image);
}
inline Bitmap BitmapOf(QImage&& image) {
  return Bitmap::Backend::From(std::move(image));
}

}  // namespace qt
}  // namespace platform
