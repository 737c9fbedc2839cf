#pragma once
// One http or https download, as the transfer sees it. The engine (HttpTransfer, on
// libcurl) lives in a module of its own, libimagevcl-http.so, loaded by the first
// download: curl and OpenSSL cost the program's start nothing.

#include <atomic>
#include <chrono>
#include <string>

#include "platform/net/Sink.h"
#include "platform/net/TransferSettings.h"

namespace platform::net {

class HttpEngine {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~HttpEngine() = default;
  virtual bool Run(const std::string& url) = 0;  // true: whole, and the sink's End said yes
  virtual void Wake() = 0;  // any thread: the running transfer looks at `cancelled`
};

// The module's entry point. Reads the trusted store from the environment: call it on
// the thread that owns the environment. Null when curl cannot be set up.
extern "C" using HttpEngineEntry =
    HttpEngine * (const TransferSettings& settings, Sink& sink,
                  const std::atomic<bool>& cancelled, HttpEngine::Clock::time_point deadline);
inline constexpr char kHttpEngineEntry[] = "imagevcl_http_engine";

}  // namespace platform::net
