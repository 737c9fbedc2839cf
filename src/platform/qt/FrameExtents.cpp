// The frame's widths on X11. A window manager that follows EWMH names itself on the
// root window (_NET_SUPPORTING_WM_CHECK, a window that names itself again) and lists
// what it takes in _NET_SUPPORTED; one that takes _NET_REQUEST_FRAME_EXTENTS answers
// by setting _NET_FRAME_EXTENTS (left, right, top, bottom) on the unmapped window.
// All on the toolkit's own connection, with round trips only: its events stay the
// toolkit's.

#include "platform/qt/FrameExtents.h"

#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

namespace platform {

namespace {

// Long enough for a window manager that is busy a moment, short enough that one that
// never answers costs the start little.
constexpr auto kAnswerWait = std::chrono::milliseconds(200);
constexpr auto kPollStep = std::chrono::milliseconds(1);

template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
  const XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(
          c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The property's 32-bit values; empty when it is missing or of another kind.
XcbReply<xcb_get_property_reply_t> Property(xcb_connection_t* c, xcb_window_t window,
                                            xcb_atom_t property, xcb_atom_t type) {
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr),
      &std::free);
  if (reply && (reply->type != type || reply->format != 32)) reply.reset();
  return reply;
}

const uint32_t* Values(const xcb_get_property_reply_t* reply, int* count) {
  *count = xcb_get_property_value_length(reply) / 4;
  return static_cast<const uint32_t*>(xcb_get_property_value(reply));
}

// The window that a running window manager names itself by; none when no window
// manager runs (a property left by one that ended names a window that is gone, or
// one that does not name itself).
xcb_window_t ManagerCheck(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  int count = 0;
  const auto onRoot = Property(c, root, check, XCB_ATOM_WINDOW);
  if (!onRoot || Values(onRoot.get(), &count) == nullptr || count < 1) return XCB_WINDOW_NONE;
  const xcb_window_t manager = Values(onRoot.get(), &count)[0];
  const auto onManager = Property(c, manager, check, XCB_ATOM_WINDOW);
  if (!onManager || Values(onManager.get(), &count) == nullptr || count < 1 ||
      Values(onManager.get(), &count)[0] != manager)
    return XCB_WINDOW_NONE;
  return manager;
}

bool Supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t what) {
  const auto supported = Property(c, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
  if (!supported) return false;
  int count = 0;
  const uint32_t* atoms = Values(supported.get(), &count);
  return std::find(atoms, atoms + count, what) != atoms + count;
}

}  // namespace

std::optional<FrameExtents> AskFrameExtents(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return std::nullopt;
  xcb_connection_t* const c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());

  const XcbReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr), &std::free);
  if (!tree) return std::nullopt;
  const xcb_window_t root = tree->root;
  if (ManagerCheck(c, root) == XCB_WINDOW_NONE) return std::nullopt;
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  if (!Supports(c, root, request) || !Supports(c, root, extents)) return std::nullopt;

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);

  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  do {
    const auto answer = Property(c, id, extents, XCB_ATOM_CARDINAL);
    int count = 0;
    if (answer && Values(answer.get(), &count) != nullptr && count >= 4) {
      const uint32_t* v = Values(answer.get(), &count);
      // A frame wider than the screen is no frame any window manager draws.
      if (std::all_of(v, v + 4, [](uint32_t width) { return width < 4096; }))
        return FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                            static_cast<int>(v[3])};
      return std::nullopt;
    }
    std::this_thread::sleep_for(kPollStep);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace platform
