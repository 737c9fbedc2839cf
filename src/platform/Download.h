#pragma once
// Fetches the whole resource at an address, or nothing: http and https (certificates
// checked, never from https down to http on a redirect), file: addresses, proxies
// from the environment. The call blocks its caller but not the window: paint and
// the network go on, user input waits, and the cursor shows that the program is busy.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct DownloadSettings {
  int stallTimeoutMs = 30000;            // connect or no data for this long: failed
  int64_t sizeCap = int64_t{256} << 20;  // a larger resource fails
  int maxRedirects = 10;
};

class Download {
 public:
  // The whole body, or nothing (any failure: unreachable, an HTTP error status,
  // time-out, too large, unknown scheme, a second fetch while one runs).
  static std::optional<std::string> Fetch(const std::string& address);
  static bool Busy();

  static DownloadSettings& Settings();  // the service's own limits; tests shorten them
};

}  // namespace platform
