// libimagevcl-http.so: http and https downloads on libcurl, loaded by the first one.
#include <memory>
#include <type_traits>

#include "platform/net/CurlEngine.h"

extern "C" __attribute__((visibility("default"))) platform::net::HttpEngine*
imagevcl_http_engine() {
  // Made at the first call, ended with the module at the program's end, after every
  // load (the program ends a running one before its exit procedures).
  static const std::unique_ptr<platform::net::CurlEngine> engine =
      []() -> std::unique_ptr<platform::net::CurlEngine> {
    try {
      return std::make_unique<platform::net::CurlEngine>();
    } catch (...) {
      return nullptr;
    }
  }();
  return engine.get();
}

// The loader calls it as an HttpEngineEntry: a change there must not build here unseen.
static_assert(std::is_same_v<decltype(imagevcl_http_engine), platform::net::HttpEngineEntry>);
