#pragma once
// The http and https engine on libcurl, one for the program's life: a worker thread that
// runs the loads one after another on one multi handle and one easy handle, with a
// share object beside them. What a load leaves is there for the next: the multi
// handle keeps the connections (a later load from the same host goes over the same one,
// through the same proxy tunnel, HTTP/2 where the server offers it) and the trusted
// store, parsed once; the share keeps the TLS sessions (a new connection to a host
// resumes one) and the looked-up names. A load given up mid-body leaves no connection
// behind: curl closes one whose answer was not read to its end.

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/net/HttpEngine.h"

namespace platform::net {

class CurlEngine final : public HttpEngine {
 public:
  CurlEngine();            // throws when curl cannot be set up
  ~CurlEngine() override;  // loads still queued end as failures; the worker is joined
  CurlEngine(const CurlEngine&) = delete;
  CurlEngine& operator=(const CurlEngine&) = delete;

  void Start(HttpLoad load) override;
  void Wake() override;

 private:
  void Work();

  CURLSH* share_ = nullptr;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<HttpLoad> loads_;
  bool stopping_ = false;
  std::thread worker_;  // last: it starts once the rest is made
};

}  // namespace platform::net
