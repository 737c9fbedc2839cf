#include "platform/net/Transfer.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "platform/module/LazyModule.h"
#include "platform/net/Address.h"
#include "platform/net/FileTransfer.h"
#include "platform/net/HttpEngine.h"

namespace platform::net {

namespace {
LazyModule httpModule("http", kHttpEngineEntry, "http and https addresses cannot be opened");

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

Transfer::Transfer(const std::string& address, const TransferSettings& settings, Sink& sink)
    : settings_(settings), sink_(sink), address_(Address::Parse(address)) {
  sink_.cancelled_ = &cancelled_;
  deadline_ = std::chrono::steady_clock::now() +
              std::chrono::milliseconds(std::max(1, settings_.overallTimeoutMs));
  if (address_.kind != Address::Kind::Http) return;
  if (auto* engine = reinterpret_cast<HttpEngineEntry*>(httpModule.Entry())) http_ = engine();
  // The OpenSSL convention for another store (a user's, a test's own authority):
  // checking stays on, only the trusted roots change.
  caFile_ = Environment("SSL_CERT_FILE");
  if (caFile_.empty()) caFile_ = Environment("CURL_CA_BUNDLE");
  caPath_ = Environment("SSL_CERT_DIR");
}

Transfer::~Transfer() {
  Cancel();
  Join();
}

void Transfer::Start(std::function<void()> finished) {
  if (worker_.joinable() || handed_ || finished_) return;
  if (http_ != nullptr) {
    http_->Start({address_.target, settings_, caFile_, caPath_, &sink_, &cancelled_, deadline_,
                  [this, finished = std::move(finished)](bool whole) {
                    succeeded_ = whole && !cancelled_;
                    finished_ = true;
                    if (finished) finished();
                    const std::lock_guard lock(mutex_);
                    over_ = true;
                    ended_.notify_all();
                  }});
    handed_ = true;
    return;
  }
  worker_ = std::thread([this, finished = std::move(finished)] {
    // The process's signals (quit requests, a broken pipe) are not this thread's.
    sigset_t mask;
    sigemptyset(&mask);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
      sigaddset(&mask, s);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    bool whole = false;
    try {
      whole = Run();
    } catch (...) {
      whole = false;  // a sink that threw: the download failed
    }
    succeeded_ = whole && !cancelled_;
    finished_ = true;
    if (finished) finished();
  });
}

bool Transfer::Run() {
  switch (address_.kind) {
    case Address::Kind::Http:
      return false;  // no engine: the module is missing or curl cannot be set up
    case Address::Kind::File:
      return FileTransfer(settings_, sink_, cancelled_, deadline_).Run(address_.target);
    case Address::Kind::None:
      break;
  }
  return false;
}

void Transfer::Cancel() {
  cancelled_ = true;
  if (http_) http_->Wake();
}

void Transfer::Join() {
  if (handed_) {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return over_; });
  }
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

}  // namespace platform::net
