#pragma once
// One http or https download on curl's multi interface, run on the calling (worker)
// thread and woken from any other thread. Redirects are followed here, not by curl,
// so every hop is checked: http and https only, never from https back to http, at
// most the settings' count. The body goes to the sink as it comes, under the cap
// as received and as decoded; anything short of a whole 2xx body is a failure.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/net/Sink.h"
#include "platform/net/TransferSettings.h"
#include "platform/net/HttpEngine.h"

namespace platform::net {

class HttpTransfer final : public HttpEngine {
 public:
  // Reads the trusted store from the environment: construct on the thread that
  // owns the environment.
  HttpTransfer(const TransferSettings& settings, Sink& sink,
               const std::atomic<bool>& cancelled, Clock::time_point deadline);
  ~HttpTransfer() override;
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  bool Run(const std::string& url) override;  // true: whole, and the sink's End said yes
  void Wake() override;  // any thread: the running transfer looks at `cancelled`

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

  const TransferSettings settings_;
  Sink& sink_;
  const std::atomic<bool>& cancelled_;
  const Clock::time_point deadline_;
  std::string caFile_, caPath_;  // empty: curl's own (the system's store)
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;

  // The hop under way.
  Clock::time_point lastByte_;
  bool begun_ = false;     // the final answer's headers were taken: body bytes are the sink's
  bool redirect_ = false;  // the answer is a redirect: its page is not the sink's
  bool refused_ = false;   // stopped by us: status, size, sink
  bool encoded_ = false;   // the answer names a content encoding: curl decodes it
  int64_t decoded_ = 0;    // body bytes handed on
};

}  // namespace platform::net
