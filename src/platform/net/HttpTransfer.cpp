#include "platform/net/HttpTransfer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace platform::net {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

long Milliseconds(std::chrono::steady_clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

HttpTransfer::HttpTransfer(const TransferSettings& settings, Sink& sink,
                           const std::atomic<bool>& cancelled, Clock::time_point deadline)
    : settings_(settings), sink_(sink), cancelled_(cancelled), deadline_(deadline) {
  static std::once_flag initialized;
  std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // The OpenSSL convention for another store (a user's, a test's own authority):
  // checking stays on, only the trusted roots change.
  caFile_ = Environment("SSL_CERT_FILE");
  if (caFile_.empty()) caFile_ = Environment("CURL_CA_BUNDLE");
  caPath_ = Environment("SSL_CERT_DIR");
  multi_ = curl_multi_init();
  easy_ = curl_easy_init();
}

HttpTransfer::~HttpTransfer() {
  if (easy_) curl_easy_cleanup(easy_);
  if (multi_) curl_multi_cleanup(multi_);
}

void HttpTransfer::Wake() {
  if (multi_) curl_multi_wakeup(multi_);
}

bool HttpTransfer::Run(const std::string& url) {
  if (multi_ == nullptr || easy_ == nullptr) return false;
  std::string current = url;
  for (int redirects = 0;; ++redirects) {
    std::string next;
    switch (RunHop(current, next)) {
      case Hop::Failed:
        return false;
      case Hop::Whole:
        return sink_.End();
      case Hop::Redirect:
        break;
    }
    if (redirects >= settings_.maxRedirects) return false;
    // Only to http and https (not file:, ftp: and the rest), and never down from https.
    const bool toHttps = StartsWithNoCase(next, "https://");
    if (!toHttps && !StartsWithNoCase(next, "http://")) return false;
    if (!toHttps && StartsWithNoCase(current, "https:")) return false;
    current = next;
  }
}

bool HttpTransfer::Configure(const std::string& url) {
  const long left = Milliseconds(deadline_ - Clock::now());
  if (left <= 0) return false;
  CURL* e = easy_;
  bool ok = curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!caFile_.empty()) ok = ok && curl_easy_setopt(e, CURLOPT_CAINFO, caFile_.c_str()) == CURLE_OK;
  if (!caPath_.empty()) ok = ok && curl_easy_setopt(e, CURLOPT_CAPATH, caPath_.c_str()) == CURLE_OK;
  // Decoded by curl as it comes, so the cap below holds for what comes out.
  ok = ok && curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate") == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_USERAGENT, "ImageVCL/1.0") == CURLE_OK;
  ok = ok &&
       curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                        static_cast<long>(std::max(1, settings_.connectTimeoutMs))) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, left) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_HEADERDATA, this) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::OnProgress) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_XFERINFODATA, this) == CURLE_OK;
  return ok;
}

HttpTransfer::Hop HttpTransfer::RunHop(const std::string& url, std::string& next) {
  begun_ = redirect_ = refused_ = encoded_ = false;
  decoded_ = 0;
  lastByte_ = Clock::now();
  if (!Configure(url)) return Hop::Failed;
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return Hop::Failed;
  const bool ran = Perform();
  CURLcode result = CURLE_OK;
  bool done = false;
  int queued = 0;
  while (CURLMsg* m = curl_multi_info_read(multi_, &queued))
    if (m->msg == CURLMSG_DONE && m->easy_handle == easy_) {
      result = m->data.result;
      done = true;
    }
  Hop hop = Hop::Failed;
  if (ran && done && result == CURLE_OK && redirect_) {
    char* location = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
      next = location;
      hop = Hop::Redirect;
    }
  } else if (ran && done && result == CURLE_OK && begun_ && !refused_) {
    hop = Hop::Whole;
  }
  curl_multi_remove_handle(multi_, easy_);
  return hop;
}

bool HttpTransfer::Perform() {
  const auto stall = std::chrono::milliseconds(std::max(1, settings_.stallTimeoutMs));
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) return false;
    if (running == 0) return !cancelled_;
    const Clock::time_point now = Clock::now();
    if (cancelled_ || now >= deadline_ || now - lastByte_ >= stall) return false;
    const long wait =
        std::min({Milliseconds(deadline_ - now), Milliseconds(lastByte_ + stall - now), 1000L});
    if (curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::max(wait, 1L)), nullptr) !=
        CURLM_OK)
      return false;
  }
}

// At the end of each answer's headers: a redirect is noted (its page is read and
// dropped); the final answer must be 2xx and declare no more than the cap.
bool HttpTransfer::HeadersDone() {
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return true;  // an interim answer; the real one follows
  if (status >= 300 && status < 400) {
    redirect_ = true;  // followed once this answer is over, if it names a place
    return true;
  }
  if (status < 200 || status > 299) return false;
  curl_off_t declared = -1;
  curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  if (declared > settings_.sizeCap) return false;
  begun_ = true;
  // An encoded body's declared length is what comes on the wire, not what the sink gets.
  return sink_.Begin(declared >= 0 && !encoded_ ? declared : -1);
}

bool HttpTransfer::Body(const char* data, size_t size) {
  if (cancelled_ || (!begun_ && !redirect_)) return false;
  lastByte_ = Clock::now();
  curl_off_t received = 0;
  curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &received);
  decoded_ += static_cast<int64_t>(size);
  if (decoded_ > settings_.sizeCap || received > settings_.sizeCap) return false;
  return redirect_ || sink_.Write(data, size);  // a redirect's own page is dropped
}

size_t HttpTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  const size_t n = size * count;
  t->lastByte_ = Clock::now();
  if (t->cancelled_) return 0;
  const std::string line(data, n);
  if (StartsWithNoCase(line, "http/")) t->encoded_ = false;  // a new answer's status line
  if (StartsWithNoCase(line, "content-encoding:"))
    t->encoded_ = line.find_first_not_of(" \t\r\n", 17) != std::string::npos &&
                  !StartsWithNoCase(line.substr(line.find_first_not_of(" \t", 17)), "identity");
  const bool blank = line == "\r\n" || line == "\n";
  if (!blank) return n;
  if (t->HeadersDone()) return n;
  t->refused_ = true;
  return 0;
}

size_t HttpTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  const size_t n = size * count;
  if (t->Body(data, n)) return n;
  t->refused_ = true;
  return CURL_WRITEFUNC_ERROR;
}

int HttpTransfer::OnProgress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* t = static_cast<HttpTransfer*>(self);
  return t->cancelled_ || received > t->settings_.sizeCap ? 1 : 0;
}

}  // namespace platform::net
