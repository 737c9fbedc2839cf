#include "platform/net/CurlEngine.h"

#include <pthread.h>
#include <signal.h>

#include <stdexcept>
#include <utility>

#include "platform/net/HttpTransfer.h"

namespace platform::net {

namespace {

// Idle connections kept, over all hosts: the address list's eight are on one.
constexpr long kKeptConnections = 16;

}  // namespace

CurlEngine::CurlEngine() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  share_ = curl_share_init();
  multi_ = curl_multi_init();
  easy_ = curl_easy_init();
  // Only the worker touches the share, so it needs no locks.
  const bool ok =
      share_ && multi_ && easy_ &&
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
      curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kKeptConnections) == CURLM_OK &&
      curl_easy_setopt(easy_, CURLOPT_SHARE, share_) == CURLE_OK;
  if (!ok) {
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    if (share_) curl_share_cleanup(share_);
    throw std::runtime_error("curl cannot be set up");
  }
  worker_ = std::thread([this] { Work(); });
}

CurlEngine::~CurlEngine() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  Wake();
  worker_.join();
  curl_easy_cleanup(easy_);  // before the share it is attached to
  curl_multi_cleanup(multi_);
  curl_share_cleanup(share_);
}

void CurlEngine::Start(HttpLoad load) {
  {
    const std::lock_guard lock(mutex_);
    loads_.push_back(std::move(load));
  }
  queued_.notify_all();
}

void CurlEngine::Wake() {
  curl_multi_wakeup(multi_);
}

void CurlEngine::Work() {
  pthread_setname_np(pthread_self(), "http");
  // The process's signals (quit requests, a broken pipe) are not this thread's.
  sigset_t mask;
  sigemptyset(&mask);
  for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
    sigaddset(&mask, s);
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);
  for (;;) {
    HttpLoad load;
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [this] { return stopping_ || !loads_.empty(); });
      if (loads_.empty()) return;
      load = std::move(loads_.front());
      loads_.pop_front();
      stopping = stopping_;
    }
    bool whole = false;
    try {
      whole = !stopping && HttpTransfer(load, multi_, easy_).Run();
    } catch (...) {
      whole = false;  // a sink that threw: the load failed
    }
    if (load.done) load.done(whole);
  }
}

}  // namespace platform::net
