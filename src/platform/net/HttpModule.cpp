// libimagevcl-http.so: http and https downloads on libcurl, loaded by the first one.
#include <type_traits>

#include "platform/net/HttpTransfer.h"

extern "C" __attribute__((visibility("default"))) platform::net::HttpEngine* imagevcl_http_engine(
    const platform::net::TransferSettings& settings, platform::net::Sink& sink,
    const std::atomic<bool>& cancelled, platform::net::HttpEngine::Clock::time_point deadline) {
  try {
    return new platform::net::HttpTransfer(settings, sink, cancelled, deadline);
  } catch (...) {
    return nullptr;
  }
}

// The loader calls it as an HttpEngineEntry: a change there must not build here unseen.
static_assert(std::is_same_v<decltype(imagevcl_http_engine), platform::net::HttpEngineEntry>);
