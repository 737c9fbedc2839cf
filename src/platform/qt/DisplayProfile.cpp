// The display's colour profile on Qt. On X11 it is the ICC profile a colour manager puts
// on the root window: `_ICC_PROFILE` for the first monitor, `_ICC_PROFILE_n` for monitor
// n, the profile's bytes as 8-bit CARDINALs; n counts monitors in the X server's own
// order, RandR's list of monitors, which its Xinerama screens follow. It is read at the
// first ask and again after the X server tells that it changed, or when the main window
// is on another monitor than at the last ask; each read makes new bytes, so a load that
// took the old ones keeps them. Elsewhere (offscreen, Wayland) there is none: sRGB.
//
// The property is read with xcb rather than Xlib: the toolkit hands its native events
// over as xcb events, so the watch and the read use one binding, on the toolkit's own
// connection.

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/core/DecodedPictureState.h"
#include "platform/qt/Backend.h"

namespace platform {

namespace {

constexpr uint32_t kMaxProfileBytes = 16u << 20;  // a larger property is no profile

template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// The profile of the monitor the main window is on, kept until the root window's
// property for that monitor changes. Lives as the toolkit application's child.
class X11ProfileWatch final : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit X11ProfileWatch(xcb_connection_t* connection)
      : QObject(QCoreApplication::instance()), connection_(connection) {
    // The root window of the screen $DISPLAY names, as the toolkit opened it.
    char* host = nullptr;
    int display = 0, screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    std::free(host);
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (; roots.rem > 1 && screen > 0; --screen) xcb_screen_next(&roots);
    root_ = roots.data->root;
    // Property changes on the root window. The toolkit selects them there for its own
    // use today; asked here too so as not to rest on that, beside what it selected (a
    // new event mask replaces this connection's old one).
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_),
                                        nullptr),
        &std::free);
    const uint32_t mask =
        (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  codec::DisplayProfile Current() {
    const int monitor = MonitorOfMainWindow();
    if (stale_ || monitor != monitor_) {
      monitor_ = monitor;
      atom_ = Atom(monitor == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(monitor));
      profile_ = Read();
      stale_ = false;
    }
    return profile_;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
      const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (change->window == root_ && change->atom == atom_) stale_ = true;
    }
    return false;  // the toolkit sees every event too
  }

 private:
  // The main window's monitor's index in the server's list of monitors. The toolkit's
  // list of screens is in an order of its own (the one with the primary output first,
  // monitors that come later at its end), so its screen is found in the server's list
  // by the monitor's name. Without RandR's monitors (a server before RandR 1.5), the
  // toolkit's list is the server's outputs or Xinerama screens: its index stands.
  int MonitorOfMainWindow() const {
    const Form* form = Application::Instance().MainForm();
    const QWidget* widget = form != nullptr ? qt::WidgetOf(form) : nullptr;
    QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
    if (screen == nullptr) return 0;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (randr != nullptr && randr->present) {
      // Both asked at once: one wait for the server.
      const QByteArray name = screen->name().toUtf8();
      const xcb_intern_atom_cookie_t atom =
          xcb_intern_atom(connection_, 1, name.size(), name.data());
      const xcb_randr_get_monitors_cookie_t monitors =
          xcb_randr_get_monitors(connection_, root_, 1);
      const XcbReply<xcb_intern_atom_reply_t> atomReply(
          xcb_intern_atom_reply(connection_, atom, nullptr), &std::free);
      xcb_generic_error_t* error = nullptr;  // a server without monitors refuses the request
      const XcbReply<xcb_randr_get_monitors_reply_t> monitorsReply(
          xcb_randr_get_monitors_reply(connection_, monitors, &error), &std::free);
      std::free(error);
      if (atomReply && atomReply->atom != XCB_ATOM_NONE && monitorsReply) {
        int index = 0;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitorsReply.get()); it.rem > 0;
             xcb_randr_monitor_info_next(&it), ++index) {
          if (it.data->name == atomReply->atom) return index;
        }
      }
    }
    const qsizetype index = QGuiApplication::screens().indexOf(screen);
    return index > 0 ? static_cast<int>(index) : 0;
  }

  xcb_atom_t Atom(const std::string& name) const {
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection_,
                              xcb_intern_atom(connection_, 0, name.size(), name.data()), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // The property's bytes; null when it is missing, empty, of another kind or too large.
  codec::DisplayProfile Read() const {
    if (atom_ == XCB_ATOM_NONE) return nullptr;
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, root_, atom_, XCB_ATOM_CARDINAL, 0,
                                                kMaxProfileBytes / 4),
                               &error),
        &std::free);
    std::free(error);
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 8 || reply->bytes_after != 0)
      return nullptr;
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(reply.get()));
    return std::make_shared<const std::vector<uint8_t>>(bytes, bytes + length);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  int monitor_ = 0;
  xcb_atom_t atom_ = XCB_ATOM_NONE;
  bool stale_ = true;  // nothing read yet
  codec::DisplayProfile profile_;
};

}  // namespace

codec::DisplayProfile CurrentDisplayProfile() {
  static QPointer<X11ProfileWatch> watch;
  if (watch.isNull()) {
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
      return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
    watch = new X11ProfileWatch(x11->connection());  // the application's child
  }
  return watch->Current();
}

}  // namespace platform
