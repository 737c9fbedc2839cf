#include "LocalServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

std::string Response(const std::string& status, const std::string& body,
                     const std::string& headers) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

std::string KeptResponse(const std::string& status, const std::string& body,
                         const std::string& headers) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         headers + "\r\n" + body;
}

Answer Kept(std::string raw) {
  Answer answer{std::move(raw)};
  answer.keepAlive = true;
  return answer;
}

namespace {

int ListeningSocket(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// One accepted connection, plain or TLS.
class LocalServer::Connection {
 public:
  Connection(int fd, SSL_CTX* tls) : fd_(fd) {
    if (tls == nullptr) return;
    ssl_ = SSL_new(tls);
    SSL_set_fd(ssl_, fd_);
    SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE);
  }
  ~Connection() {
    if (ssl_) SSL_free(ssl_);
    Close();
  }
  bool Handshake() { return ssl_ == nullptr || SSL_accept(ssl_) == 1; }
  bool Resumed() const { return ssl_ != nullptr && SSL_session_reused(ssl_) == 1; }
  long Read(char* data, size_t size) {
    if (ssl_) return SSL_read(ssl_, data, static_cast<int>(size));
    return recv(fd_, data, size, 0);
  }
  bool Write(const char* data, size_t size) {
    while (size > 0) {
      const long n = ssl_ ? SSL_write(ssl_, data, static_cast<int>(std::min<size_t>(size, 1 << 14)))
                          : send(fd_, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  // An orderly end: the peer reads everything, then sees the close.
  void End() {
    if (ssl_) SSL_shutdown(ssl_);
    shutdown(fd_, SHUT_WR);
    // Drain until the peer closes, so the close cannot turn into a reset.
    char sink[4096];
    while (recv(fd_, sink, sizeof sink, 0) > 0) {
    }
  }
  void Reset() {
    const linger abort = {1, 0};  // close() sends RST
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  // Both under the server's lock, so a wake never meets a reused descriptor.
  void Wake() {
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
};

LocalServer::LocalServer() {
  Listen();
}

LocalServer::LocalServer(const Tls& tls) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  tls_ = std::shared_ptr<void>(context, [](void* c) { SSL_CTX_free(static_cast<SSL_CTX*>(c)); });
  if (SSL_CTX_use_certificate_chain_file(context, tls.certificateFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, tls.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    ERR_clear_error();
    return;  // no listener: every fetch fails, and Port() says 0
  }
  Listen();
}

void LocalServer::Listen() {
  listener_ = ListeningSocket(port_);
  if (listener_ >= 0) acceptor_ = std::thread([this] { AcceptLoop(); });
}

LocalServer::~LocalServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (auto& c : connections_) c->Wake();
  }
  stopped_.notify_all();
  if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);  // wakes accept()
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : threads_) t.join();
  if (listener_ >= 0) close(listener_);
}

void LocalServer::AcceptLoop() {
  // A write to a peer that went away must fail, not end the process; the threads
  // this one starts inherit the mask.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_ || (errno != EINTR && errno != ECONNABORTED)) return;
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      close(fd);
      return;
    }
    auto connection = std::make_shared<Connection>(fd, static_cast<SSL_CTX*>(tls_.get()));
    connections_.push_back(connection);
    ++connectionCount_;
    threads_.emplace_back([this, connection] { Serve(*connection); });
  }
}

void LocalServer::Route(const std::string& path, Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(answer);
}

std::string LocalServer::Url(const std::string& path, const char* scheme) const {
  const std::string s = scheme ? scheme : tls_ ? "https" : "http";
  return s + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> LocalServer::Heads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heads_;
}

int LocalServer::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connectionCount_;
}

int LocalServer::Resumed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resumed_;
}

bool LocalServer::Pause(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stopped_.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return stopping_.load(); });
}

bool LocalServer::Answered(const std::string& head, Answer& answer) {
  const size_t first = head.find(' ');
  const size_t second = head.find(' ', first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  const std::string target = head.substr(first + 1, second - first - 1);
  std::string path = target;
  if (path.rfind("http://", 0) == 0) {  // a proxy's request: the path after the authority
    const size_t slash = path.find('/', 7);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(target);
  heads_.push_back(head);
  const auto route = routes_.find(path);
  answer = route != routes_.end() ? route->second : Answer{Response("404 Not Found", "")};
  return true;
}

void LocalServer::Serve(Connection& connection) {
  const bool reset = Exchange(connection);
  std::lock_guard<std::mutex> lock(mutex_);
  if (reset) connection.Reset();
  connection.Close();
}

bool LocalServer::Exchange(Connection& connection) {
  if (!connection.Handshake()) return false;
  if (connection.Resumed()) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++resumed_;
  }
  std::string received;  // what came after the request answered last
  for (;;) {
    char buffer[4096];
    while (received.find("\r\n\r\n") == std::string::npos) {
      const long n = connection.Read(buffer, sizeof buffer);
      if (n <= 0 || received.size() > (1 << 16)) return false;
      received.append(buffer, static_cast<size_t>(n));
    }
    const size_t end = received.find("\r\n\r\n");
    const std::string head = received.substr(0, end);
    received.erase(0, end + 4);
    Answer answer;
    if (!Answered(head, answer)) return false;
    if (answer.delayMs > 0 && !Pause(answer.delayMs)) return false;
    if (!connection.Write(answer.raw.data(), answer.raw.size())) return false;
    const std::string block(1 << 16, 'x');
    for (int64_t left = answer.fill; left > 0; left -= static_cast<int64_t>(block.size()))
      if (stopping_ || !connection.Write(block.data(), static_cast<size_t>(
                                                           std::min<int64_t>(left, block.size()))))
        return false;
    const size_t piece = std::max<size_t>(answer.trickleBytes, 1);
    const size_t trickled = answer.trickleCut ? answer.trickle.size() / 2 : answer.trickle.size();
    for (size_t at = 0; at < trickled; at += piece)
      if (!Pause(answer.trickleMs) ||
          !connection.Write(answer.trickle.data() + at, std::min(piece, trickled - at)))
        return false;
    if (answer.trickleCut) return true;
    if (answer.stall) {
      Pause(24 * 3600 * 1000);
      return false;
    }
    if (answer.keepAlive && !answer.reset) continue;
    if (!answer.reset) connection.End();
    return answer.reset;
  }
}

int RefusingPort() {
  int port = 0;
  const int fd = ListeningSocket(port);
  if (fd >= 0) close(fd);
  return port;
}
