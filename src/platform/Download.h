#pragma once
// Fetches the whole resource at an address, or nothing: http and https (certificates
// checked against the system's store, host names verified, never from https down to
// http on a redirect), file: addresses and absolute paths, proxies from the
// environment. The transfer runs on a worker thread; the call waits for it without
// holding the window: paint and timers go on, user input is held back, the cursor
// shows that the program is busy. Esc cancels the wait, and so does the close button,
// whose close then runs once the wait is over.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/Sink.h"
#include "platform/net/TransferSettings.h"

namespace platform {

// The limits and the body's way are the transfer engine's own.
using DownloadSettings = net::TransferSettings;
using DownloadSink = net::Sink;

class Download {
 public:
  // The whole body, or nothing (any failure: unreachable, an HTTP error status,
  // time-out, too large, unknown scheme, cancelled, a second fetch while one runs).
  static std::optional<std::string> Fetch(const std::string& address);
  // The body handed to `sink` as it arrives. True: it was whole and End said yes.
  static bool Fetch(const std::string& address, DownloadSink& sink);
  static bool Busy();

  static DownloadSettings& Settings();  // the service's own limits; tests shorten them
};

}  // namespace platform
