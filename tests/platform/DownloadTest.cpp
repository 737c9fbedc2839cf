#include "platform/Download.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../common/LocalHttpServer.h"

namespace platform {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures";

std::string ReadFixture(const char* name) {
  QFile file(QString::fromStdString((kFixtures / name).string()));
  if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "missing fixture " << name;
  return file.readAll().toStdString();
}

std::string FileUrl(const std::filesystem::path& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
}

class DownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The server is on loopback: a proxy from the environment could not reach it.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
  }

  void SetUp() override {
    saved_ = Download::Settings();
    picture_ = ReadFixture("transparent.png");
    server_.Route("/picture.png", {Response("200 OK", picture_, "Content-Type: image/png\r\n")});
    server_.Route("/moved", {Response("302 Found", "", "Location: /picture.png\r\n")});
    server_.Route("/loop", {Response("302 Found", "", "Location: /loop\r\n")});
    server_.Route("/missing", {Response("404 Not Found", ReadFixture("page.html"),
                                        "Content-Type: text/html\r\n")});
    server_.Route("/error", {Response("500 Internal Server Error", "broken")});
    server_.Route("/empty", {Response("200 OK", "")});
    server_.Route("/chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                               "Connection: close\r\n\r\n"
                               "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"});
    const std::string big(4096, 'x');
    server_.Route("/big", {Response("200 OK", big)});
    // No length up front: only the running count can stop it.
    server_.Route("/big-unsized", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big});
    server_.Route("/stall", {"", 0, true});
    server_.Route("/stall-in-body",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part", 0, true});
    server_.Route("/late", {Response("200 OK", picture_), 200});
  }

  void TearDown() override { Download::Settings() = saved_; }

  DownloadSettings saved_;
  std::string picture_;
  LocalServer server_;
};

TEST_F(DownloadTest, FetchesTheWholeBody) {
  struct Case {
    const char* path;
    std::string body;
  };
  const Case cases[] = {
      {"/picture.png", picture_},
      {"/moved", picture_},
      {"/chunked", "hello world"},
      {"/empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<std::string> body = Download::Fetch(server_.Url(c.path));
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, c.body);
  }
}

TEST_F(DownloadTest, FailsWithNothing) {
  Download::Settings().sizeCap = 1000;
  Download::Settings().stallTimeoutMs = 300;
  Download::Settings().maxRedirects = 3;
  const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/x.png";
  const std::string cases[] = {
      server_.Url("/missing"),
      server_.Url("/error"),
      server_.Url("/loop"),
      server_.Url("/big"),
      server_.Url("/big-unsized"),
      server_.Url("/picture.png"),  // 1053 bytes, over the cap
      server_.Url("/stall"),
      server_.Url("/stall-in-body"),
      server_.Url("/stall", "https"),  // a handshake nobody answers
      refused,
      FileUrl(kFixtures / "no-such-file.png"),
      FileUrl(kFixtures),
      FileUrl(kFixtures / "transparent.png"),  // over the cap from disk too
      "ftp://127.0.0.1/picture.png",
      "gopher://127.0.0.1/",
      "picture.png",
      "http://",
      "http://[::1",
      "",
  };
  for (const std::string& address : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(Download::Fetch(address), std::nullopt);
    EXPECT_FALSE(Download::Busy());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
}

TEST_F(DownloadTest, ReadsFileAddressesFromDisk) {
  const std::optional<std::string> body = Download::Fetch(FileUrl(kFixtures / "transparent.png"));
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, picture_);
  EXPECT_TRUE(server_.Requests().empty());
}

// A plain absolute path is a local file too, under the same cap.
TEST_F(DownloadTest, ReadsAbsolutePathsAsFiles) {
  const std::string path = (kFixtures / "transparent.png").string();
  const std::optional<std::string> body = Download::Fetch(path);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, picture_);
  for (const std::string& nothing :
       {(kFixtures / "no-such.png").string(), kFixtures.string(), std::string("transparent.png")})
    EXPECT_EQ(Download::Fetch(nothing), std::nullopt) << nothing;
  Download::Settings().sizeCap = static_cast<int64_t>(picture_.size()) - 1;
  EXPECT_EQ(Download::Fetch(path), std::nullopt);
}

TEST_F(DownloadTest, BusyWhileFetchingAndRefusesASecondFetch) {
  bool ran = false, busyInside = false, waitCursor = false;
  std::optional<std::string> nested = "untouched";
  QTimer::singleShot(0, [&] {
    ran = true;
    busyInside = Download::Busy();
    const QCursor* cursor = QGuiApplication::overrideCursor();
    waitCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    nested = Download::Fetch(server_.Url("/picture.png"));
  });
  EXPECT_FALSE(Download::Busy());
  const std::optional<std::string> body = Download::Fetch(server_.Url("/late"));

  ASSERT_TRUE(ran) << "timers must run while a fetch waits";
  EXPECT_TRUE(busyInside);
  EXPECT_TRUE(waitCursor);
  EXPECT_EQ(nested, std::nullopt);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, picture_);
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{"/late"});
  EXPECT_FALSE(Download::Busy());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// An https server with a certificate for 127.0.0.1 that no authority signed.
std::unique_ptr<QTcpServer> TlsServer() {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(
      QSslCertificate(QByteArray::fromStdString(ReadFixture("selfsigned.pem"))));
  config.setPrivateKey(
      QSslKey(QByteArray::fromStdString(ReadFixture("selfsigned.key")), QSsl::Rsa));
  auto server = std::make_unique<QSslServer>();
  server->setSslConfiguration(config);
  return server;
}

TEST_F(DownloadTest, HttpsChecksCertificatesAndNeverRedirectsToHttp) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  Download::Settings().stallTimeoutMs = 2000;
  const std::string down = "Location: " + server_.Url("/picture.png") + "\r\n";
  // Connections are kept per host and port with the certificates they were opened
  // with, so the trusted case gets a server of its own.
  LocalServer unknown(TlsServer()), known(TlsServer());
  for (LocalServer* tls : {&unknown, &known}) {
    tls->Route("/picture.png", {Response("200 OK", picture_)});
    tls->Route("/down", {Response("302 Found", "", down)});
  }

  EXPECT_EQ(Download::Fetch(unknown.Url("/picture.png", "https")), std::nullopt);

  const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
  QSslConfiguration trusting = saved;
  trusting.addCaCertificate(
      QSslCertificate(QByteArray::fromStdString(ReadFixture("selfsigned.pem"))));
  QSslConfiguration::setDefaultConfiguration(trusting);
  const std::optional<std::string> trusted = Download::Fetch(known.Url("/picture.png", "https"));
  const std::optional<std::string> redirected = Download::Fetch(known.Url("/down", "https"));
  QSslConfiguration::setDefaultConfiguration(saved);

  // Trusted, the same server answers: it was the certificate that failed.
  ASSERT_TRUE(trusted.has_value());
  EXPECT_EQ(*trusted, picture_);
  EXPECT_EQ(redirected, std::nullopt);
  EXPECT_TRUE(server_.Requests().empty()) << "followed a redirect from https to http";
}

}  // namespace
}  // namespace platform
