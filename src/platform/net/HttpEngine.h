#pragma once
// The program's one http and https engine, as the transfer sees it. It lives in a
// module of its own, libimagevcl-http.so, loaded by the first download (curl and
// OpenSSL cost the program's start nothing), and from then on for the program's life:
// one worker thread, on which every load runs in turn, with the connections, TLS
// sessions, looked-up names and trusted store that the loads before it left.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "platform/net/Sink.h"
#include "platform/net/TransferSettings.h"

namespace platform::net {

// One load, as the engine is handed it. What it points to lives in the transfer until
// `done` has returned.
struct HttpLoad {
  std::string url;
  TransferSettings settings;
  // The trusted store the environment names, read on the thread that owns the
  // environment; both empty: the system's.
  std::string caFile, caPath;
  Sink* sink = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  std::chrono::steady_clock::time_point deadline;
  // On the engine's worker, its last touch of the load. Whole: the body was whole, and
  // the sink's End said yes.
  std::function<void(bool whole)> done;
};

class HttpEngine {
 public:
  virtual ~HttpEngine() = default;
  // Queues `load`; the worker runs the loads one at a time, in the order they came.
  virtual void Start(HttpLoad load) = 0;
  virtual void Wake() = 0;  // any thread: the running load looks at its `cancelled`
};

// The module's entry point: the program's engine, made at the first call and kept by
// the module; null when curl cannot be set up.
extern "C" using HttpEngineEntry = HttpEngine * ();
inline constexpr char kHttpEngineEntry[] = "imagevcl_http_engine";

}  // namespace platform::net
