#include "platform/net/HttpTransfer.h"

#include <algorithm>
#include <cctype>

namespace platform::net {

namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// A store changed on disk is read again within the hour.
constexpr long kStoreKeptSeconds = 3600;

long Milliseconds(std::chrono::steady_clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

HttpTransfer::HttpTransfer(const HttpLoad& load, CURLM* multi, CURL* easy)
    : url_(load.url),
      settings_(load.settings),
      sink_(*load.sink),
      cancelled_(*load.cancelled),
      deadline_(load.deadline),
      caFile_(load.caFile),
      caPath_(load.caPath),
      multi_(multi),
      easy_(easy) {}

bool HttpTransfer::Run() {
  if (cancelled_) return false;
  std::string current = url_;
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
  // Nothing an earlier load or hop set is left; what the handle keeps beside its
  // options (its connections, TLS sessions and names, in the engine) stays.
  curl_easy_reset(e);
  bool ok = curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!caFile_.empty()) ok = ok && curl_easy_setopt(e, CURLOPT_CAINFO, caFile_.c_str()) == CURLE_OK;
  // A store of one file is parsed once and kept in the multi handle; with a folder
  // beside it, curl reads the store again at every handshake. So no folder unless the
  // environment names one: the system's holds what its bundle holds.
  ok = ok &&
       curl_easy_setopt(e, CURLOPT_CAPATH, caPath_.empty() ? nullptr : caPath_.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, kStoreKeptSeconds) == CURLE_OK;
  // HTTP/2 where the server offers it in the TLS handshake: one connection carries all.
  ok = ok && curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_2TLS}) == CURLE_OK;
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
