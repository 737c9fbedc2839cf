#pragma once
// One http or https load on the engine's kept curl handles, run on the engine's
// worker and woken from any other thread through the multi handle. Redirects are
// followed here, not by curl, so every hop is checked: http and https only, never from
// https back to http, at most the settings' count. The body goes to the sink as it
// comes, under the cap as received and as decoded; anything short of a whole 2xx body
// is a failure.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/net/HttpEngine.h"

namespace platform::net {

class HttpTransfer {
 public:
  using Clock = std::chrono::steady_clock;
  // `easy` is used by this load alone while it runs, and set afresh for each hop.
  HttpTransfer(const HttpLoad& load, CURLM* multi, CURL* easy);
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  bool Run();  // true: whole, and the sink's End said yes

 private:
  enum class Hop { Failed, Whole, Redirect };
  Hop RunHop(const std::string& url, std::string& next);
  bool Configure(const std::string& url);
  bool Perform();  // the multi loop; false when cancelled or past a deadline
  bool HeadersDone();
  bool Body(const char* data, size_t size);

  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  const std::string url_;
  const TransferSettings settings_;
  Sink& sink_;
  const std::atomic<bool>& cancelled_;
  const Clock::time_point deadline_;
  const std::string caFile_, caPath_;  // both empty: the system's store
  CURLM* const multi_;
  CURL* const easy_;

  // The hop under way.
  Clock::time_point lastByte_;
  bool begun_ = false;     // the final answer's headers were taken: body bytes are the sink's
  bool redirect_ = false;  // the answer is a redirect: its page is not the sink's
  bool refused_ = false;   // stopped by us: status, size, sink
  bool encoded_ = false;   // the answer names a content encoding: curl decodes it
  int64_t decoded_ = 0;    // body bytes handed on
};

}  // namespace platform::net
