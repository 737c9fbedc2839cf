#pragma once
// An HTTP/1.1 server on 127.0.0.1 for the download tests: it runs on the thread's
// event loop, so it serves while a fetch waits in its own loop.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline std::string Response(const std::string& status, const std::string& body,
                            const std::string& headers = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// What the server does with a request for one path.
struct Answer {
  std::string raw;     // written as it is
  int delayMs = 0;     // before writing
  bool stall = false;  // keep the connection open and say nothing more after `raw`
};

// An HTTP/1.1 server on 127.0.0.1 that runs on the thread's event loop, so it serves
// while a fetch waits in its own loop. One request per connection.
class LocalServer {
 public:
  explicit LocalServer(std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>())
      : server_(std::move(server)) {
    QObject::connect(server_.get(), &QTcpServer::newConnection, [this] { Accept(); });
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, [this] { Accept(); });
    EXPECT_TRUE(server_->listen(QHostAddress::LocalHost, 0));
  }

  void Route(const std::string& path, Answer answer) { routes_[path] = std::move(answer); }
  std::string Url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(server_->serverPort()) + path;
  }
  const std::vector<std::string>& Requests() const { return requests_; }

 private:
  void Accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      struct Request {
        QByteArray head;
        bool answered = false;  // anything more on this connection is ignored
      };
      auto request = std::make_shared<Request>();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
        if (request->answered) return;
        request->head.append(socket->readAll());
        if (!request->head.contains("\r\n\r\n")) return;
        request->answered = true;
        const QList<QByteArray> line = request->head.left(request->head.indexOf("\r\n")).split(' ');
        const std::string path = line.size() > 1 ? line[1].toStdString() : std::string();
        requests_.push_back(path);
        const auto route = routes_.find(path);
        const Answer answer =
            route != routes_.end() ? route->second : Answer{Response("404 Not Found", "")};
        auto write = [socket, answer] {
          socket->write(answer.raw.data(), static_cast<qint64>(answer.raw.size()));
          if (!answer.stall) socket->disconnectFromHost();
        };
        if (answer.delayMs > 0)
          QTimer::singleShot(answer.delayMs, socket, write);
        else
          write();
      });
    }
  }

  std::unique_ptr<QTcpServer> server_;
  std::map<std::string, Answer> routes_;
  std::vector<std::string> requests_;
};

// A port on 127.0.0.1 that nobody listens on.
inline int RefusingPort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const int port = probe.serverPort();
  probe.close();
  return port;
}
