#include "platform/Download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QShortcut>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "LocalServer.h"

namespace platform {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures";

std::string ReadFixture(const std::filesystem::path& name) {
  std::ifstream file(kFixtures / name, std::ios::binary);
  if (!file) ADD_FAILURE() << "missing fixture " << name;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string FileUrl(const std::filesystem::path& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
}

// `size` bytes of `fill` in a gzip stream.
std::string Gzip(size_t size, char fill) {
  z_stream z = {};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string in(1 << 20, fill);
  std::string out;
  char buffer[1 << 16];
  for (size_t left = size;;) {
    const size_t n = std::min(left, in.size());
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      status = deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) {
      EXPECT_EQ(status, Z_STREAM_END);
      break;
    }
  }
  deflateEnd(&z);
  return out;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class DownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The servers are on loopback: a proxy from the environment could not reach them.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  }

  void SetUp() override {
    saved_ = Download::Settings();
    picture_ = ReadFixture("transparent.png");
    const std::string png = "Content-Type: image/png\r\n";
    server_.Route("/picture.png", {Response("200 OK", picture_, png)});
    server_.Route("/moved", {Response("302 Found", "", "Location: /hop2\r\n")});
    server_.Route("/hop2",
                  {Response("301 Moved Permanently", "gone", "Location: /picture.png\r\n")});
    server_.Route("/loop", {Response("302 Found", "", "Location: /loop\r\n")});
    server_.Route("/missing", {Response("404 Not Found", ReadFixture("page.html"),
                                        "Content-Type: text/html\r\n")});
    server_.Route("/error", {Response("500 Internal Server Error", "broken")});
    server_.Route("/empty", {Response("200 OK", "")});
    server_.Route("/no-location", {Response("302 Found", "")});
    const std::string chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    server_.Route("/chunked", {chunked + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"});
    // The whole picture in one chunk, then a size that is not hexadecimal.
    std::ostringstream size;
    size << std::hex << picture_.size();
    server_.Route("/bad-chunk", {chunked + size.str() + "\r\n" + picture_ + "\r\nzz\r\n\r\n"});
    server_.Route("/no-last-chunk", {chunked + size.str() + "\r\n" + picture_ + "\r\n"});
    server_.Route("/short", {"HTTP/1.1 200 OK\r\nContent-Length: " +
                             std::to_string(picture_.size() + 100) + "\r\n\r\n" + picture_});
    server_.Route("/reset",
                  {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + picture_, 0, false, 0, true});
    const std::string gzip = "Content-Encoding: gzip\r\n";
    server_.Route("/gzip", {Response("200 OK", Gzip(3000, 'g'), gzip)});
    // 100 kB on the wire, 100 MB decoded.
    server_.Route("/gzip-bomb", {Response("200 OK", Gzip(size_t{100} << 20, 0), gzip)});
    const std::string big(4096, 'x');
    server_.Route("/big", {Response("200 OK", big)});
    // No length up front: only the running count can stop it.
    server_.Route("/big-unsized", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big});
    server_.Route("/stall", {"", 0, true});
    server_.Route("/stall-in-body",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part", 0, true});
    server_.Route("/late", {Response("200 OK", picture_), 200});
    server_.Route("/to-file",
                  {Response("302 Found", "",
                            "Location: " + FileUrl(kFixtures / "transparent.png") + "\r\n")});
    server_.Route("/to-ftp", {Response("302 Found", "", "Location: ftp://127.0.0.1/x.png\r\n")});
  }

  void TearDown() override { Download::Settings() = saved_; }

  DownloadSettings saved_;
  std::string picture_;
  LocalServer server_;
};

TEST_F(DownloadTest, FetchesTheWholeBody) {
  struct Case {
    std::string address;
    std::string body;
  };
  const Case cases[] = {
      {server_.Url("/picture.png"), picture_},
      {server_.Url("/moved"), picture_},  // two hops
      {server_.Url("/chunked"), "hello world"},
      {server_.Url("/empty"), ""},
      {server_.Url("/gzip"), std::string(3000, 'g')},  // decoded as it comes
      {FileUrl(kFixtures / "transparent.png"), picture_},
      {"file://localhost" + (kFixtures / "transparent.png").string(), picture_},
      {(kFixtures / "transparent.png").string(), picture_},  // a plain path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::optional<std::string> body = Download::Fetch(c.address);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, c.body);
  }
  // Nothing local went over the network.
  EXPECT_EQ(server_.Requests(),
            (std::vector<std::string>{"/picture.png", "/moved", "/hop2", "/picture.png", "/chunked",
                                      "/empty", "/gzip"}));
}

TEST_F(DownloadTest, FailsWithNothing) {
  Download::Settings().stallTimeoutMs = 300;
  Download::Settings().maxRedirects = 3;
  const std::filesystem::path fifo =
      std::filesystem::temp_directory_path() / ("imagevcl-fifo-" + std::to_string(getpid()));
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/x.png";
  const std::string cases[] = {
      server_.Url("/missing"),
      server_.Url("/error"),
      server_.Url("/no-location"),
      server_.Url("/loop"),
      server_.Url("/bad-chunk"),
      server_.Url("/no-last-chunk"),
      server_.Url("/short"),
      server_.Url("/reset"),
      server_.Url("/to-file"),
      server_.Url("/to-ftp"),
      server_.Url("/stall"),
      server_.Url("/stall-in-body"),
      server_.Url("/stall", "https"),  // a handshake nobody answers
      refused,
      FileUrl(kFixtures / "no-such-file.png"),
      FileUrl(kFixtures),
      fifo.string(),
      "/dev/zero",
      "file://elsewhere/etc/hostname",
      "ftp://127.0.0.1/picture.png",
      "gopher://127.0.0.1/",
      "picture.png",
      "tests/fixtures/transparent.png",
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
  std::filesystem::remove(fifo);
}

TEST_F(DownloadTest, TheSizeCapHoldsAsReceivedAndAsDecoded) {
  // 300 MiB against the real cap of 256 MiB, declared and not.
  const int64_t huge = int64_t{300} << 20;
  server_.Route("/huge", {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(huge) +
                              "\r\nConnection: close\r\n\r\n",
                          0, false, huge});
  server_.Route("/huge-unsized", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 0, false, huge});
  EXPECT_EQ(Download::Fetch(server_.Url("/huge")), std::nullopt);
  EXPECT_EQ(Download::Fetch(server_.Url("/huge-unsized")), std::nullopt);

  Download::Settings().sizeCap = 1000;
  const std::string over[] = {
      server_.Url("/big"),                     // declared over the cap: refused at the headers
      server_.Url("/big-unsized"),             // counted as it comes
      FileUrl(kFixtures / "transparent.png"),  // 1053 bytes on disk
  };
  for (const std::string& address : over) {
    SCOPED_TRACE(address);
    EXPECT_EQ(Download::Fetch(address), std::nullopt);
  }
  Download::Settings().sizeCap = 4096;
  EXPECT_EQ(Download::Fetch(server_.Url("/big")), std::string(4096, 'x'));  // the cap itself
  Download::Settings().sizeCap = 2999;
  EXPECT_EQ(Download::Fetch(server_.Url("/gzip")), std::nullopt);  // 3000 decoded

  // A bomb: 100 kB on the wire, 100 MiB decoded, stopped once 1 MiB has come out.
  Download::Settings().sizeCap = int64_t{1} << 20;
  struct Counting : DownloadSink {
    bool Write(const char*, size_t size) override {
      bytes += size;
      return true;
    }
    size_t bytes = 0;
  } counted;
  EXPECT_FALSE(Download::Fetch(server_.Url("/gzip-bomb"), counted));
  EXPECT_LE(counted.bytes, size_t{1} << 20);
}

// The order the sink hears of a body, and a sink that stops it.
TEST_F(DownloadTest, TheSinkHearsBeginWritesAndEndOnTheWorker) {
  struct Recording : DownloadSink {
    bool Begin(int64_t declared) override {
      calls.push_back("begin " + std::to_string(declared));
      onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
      return true;
    }
    bool Write(const char* data, size_t size) override {
      body.append(data, size);
      return body.size() < stopAfter;
    }
    bool End() override {
      calls.push_back("end");
      return endSays;
    }
    std::vector<std::string> calls;
    std::string body;
    size_t stopAfter = SIZE_MAX;
    bool endSays = true;
    bool onWorker = false;
  };
  {
    Recording r;
    EXPECT_TRUE(Download::Fetch(server_.Url("/picture.png"), r));
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{"begin " + std::to_string(picture_.size()), "end"}));
    EXPECT_EQ(r.body, picture_);
    EXPECT_TRUE(r.onWorker);
  }
  {
    Recording r;  // no length declared
    EXPECT_TRUE(Download::Fetch(server_.Url("/chunked"), r));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"begin -1", "end"}));
  }
  {
    Recording r;  // the length declared for the gzip stream is not the decoded one
    EXPECT_TRUE(Download::Fetch(server_.Url("/gzip"), r));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"begin -1", "end"}));
    EXPECT_EQ(r.body, std::string(3000, 'g'));
  }
  {
    Recording r;  // the redirects' own answers never reach the sink
    EXPECT_TRUE(Download::Fetch(server_.Url("/moved"), r));
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{"begin " + std::to_string(picture_.size()), "end"}));
    EXPECT_EQ(r.body, picture_);
  }
  {
    Recording r;
    r.stopAfter = 1;
    EXPECT_FALSE(Download::Fetch(server_.Url("/picture.png"), r));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"begin " + std::to_string(picture_.size())}));
  }
  {
    Recording r;
    r.endSays = false;
    EXPECT_FALSE(Download::Fetch(server_.Url("/picture.png"), r));
  }
  {
    Recording r;  // a failed answer tells the sink nothing
    EXPECT_FALSE(Download::Fetch(server_.Url("/missing"), r));
    EXPECT_TRUE(r.calls.empty());
    EXPECT_TRUE(r.body.empty());
  }
}

TEST_F(DownloadTest, AStallAndAnOverallDeadlineEndTheLoad) {
  // 50 ms a byte: never a stall of 400 ms, but 1 s for the whole body.
  server_.Route("/trickle", {"HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n", 0, false, 0, false,
                             std::string(20, 't'), 50});
  Download::Settings().stallTimeoutMs = 400;
  EXPECT_EQ(Download::Fetch(server_.Url("/trickle")), std::string(20, 't'));  // slow, but whole
  Download::Settings().overallTimeoutMs = 500;
  EXPECT_EQ(Download::Fetch(server_.Url("/trickle")), std::nullopt);
  EXPECT_EQ(Download::Fetch(server_.Url("/stall-in-body")), std::nullopt);
}

TEST_F(DownloadTest, ProxiesComeFromTheEnvironment) {
  // The proxy is our server: it sees the absolute address of a host that does not exist.
  const ScopedEnv proxy("http_proxy", server_.Url(""));
  const ScopedEnv none("no_proxy", "");
  const ScopedEnv noneUpper("NO_PROXY", "");
  Download::Settings().connectTimeoutMs = 2000;
  EXPECT_EQ(Download::Fetch("http://pictures.invalid/picture.png"), picture_);
  EXPECT_EQ(server_.Requests().back(), "http://pictures.invalid/picture.png");
  {
    const ScopedEnv bypass("no_proxy", "pictures.invalid");
    EXPECT_EQ(Download::Fetch("http://pictures.invalid/picture.png"), std::nullopt);
  }
  EXPECT_EQ(server_.Requests().size(), 1u);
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
  // The quit holds for every loop until the application's own loop runs again.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  EXPECT_EQ(Download::Fetch(server_.Url("/picture.png")), picture_);
}

// A window that counts what reaches it.
class CountingWindow : public QWidget {
 public:
  CountingWindow() {
    setAcceptDrops(true);
    auto* paste = new QShortcut(QKeySequence::Paste, this);
    paste->setContext(Qt::ApplicationShortcut);
    QObject::connect(paste, &QShortcut::activated, [this] { ++pastes; });
  }
  int input = 0, drags = 0, pastes = 0, closes = 0;

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::KeyPress:
      case QEvent::Wheel:
        ++input;
        e->accept();
        return true;
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        ++drags;
        e->accept();
        return true;
      default:
        return QWidget::event(e);
    }
  }
  void closeEvent(QCloseEvent* e) override {
    ++closes;
    e->accept();
  }
};

// Everything a user can send that would start something in the window.
void SendInput(CountingWindow& w) {
  QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::keyClick(&w, Qt::Key_A);
  QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);  // the paste shortcut
  QWheelEvent wheel(QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w, &wheel);
  QMimeData data;
  data.setText("dropped");
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &move);
  QDropEvent drop(QPointF(6, 6), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &drop);
}

// Held, not lost: what the user did during the wait reaches the window after it. A
// drag is answered at once (its source waits for the answer); the window that takes
// drops holds what was dropped itself.
TEST_F(DownloadTest, InputWaitsWhileEscCancels) {
  Download::Settings().stallTimeoutMs = 60000;
  CountingWindow w;
  w.resize(50, 50);
  w.show();
  QApplication::setActiveWindow(&w);
  w.setFocus();
  SendInput(w);  // what reaches the window while no load waits
  const int input = w.input, drags = w.drags;
  ASSERT_GT(input, 0);
  ASSERT_GT(drags, 0);
  ASSERT_EQ(w.pastes, 1);
  int heldInput = -1, heldPastes = -1, dragsDuring = -1;
  QTimer::singleShot(50, [&] {
    SendInput(w);
    heldInput = w.input;
    heldPastes = w.pastes;
    dragsDuring = w.drags;
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(Download::Fetch(server_.Url("/stall-in-body")), std::nullopt);
  EXPECT_LT(SecondsSince(start), 30.0) << "Esc did not end the wait";
  EXPECT_EQ(heldInput, input);
  EXPECT_EQ(heldPastes, 1);
  EXPECT_EQ(dragsDuring, 2 * drags);
  // Handed on once the load has ended, the Esc that ended it not among it.
  QCoreApplication::processEvents();
  EXPECT_EQ(w.input, 2 * input);
  EXPECT_EQ(w.pastes, 2);
  // And input reaches it as ever after that.
  SendInput(w);
  EXPECT_EQ(w.input, 3 * input);
  EXPECT_EQ(w.pastes, 3);
}

TEST_F(DownloadTest, ACloseEndsTheWaitAndRunsAfterIt) {
  Download::Settings().stallTimeoutMs = 60000;
  CountingWindow w;
  w.show();
  bool shownAfterClose = false;
  QTimer::singleShot(50, [&] {
    w.close();  // as the close button does
    shownAfterClose = w.isVisible();
  });
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(Download::Fetch(server_.Url("/stall-in-body")), std::nullopt);
  EXPECT_LT(SecondsSince(start), 30.0) << "the close did not end the wait";
  EXPECT_TRUE(shownAfterClose);
  EXPECT_EQ(w.closes, 0);  // held until the load has ended
  QTest::qWait(50);
  EXPECT_EQ(w.closes, 1);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(DownloadTest, AQuitRequestEndsTheWaitAsAFailure) {
  // The answer would be whole 1 s later: the quit must not take what came so far.
  server_.Route("/slow", {"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n", 0, false, 0, false,
                          std::string(40, 'y'), 25});
  QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
  EXPECT_EQ(Download::Fetch(server_.Url("/slow")), std::nullopt);
  EXPECT_FALSE(Download::Busy());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The quit holds for every loop until the application's own loop runs again.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  EXPECT_EQ(Download::Fetch(server_.Url("/picture.png")), picture_);
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Waits, within a bound, for `done`; true once it holds.
bool WaitUntil(const std::function<bool()>& done, double seconds) {
  const Clock::time_point start = Clock::now();
  while (!done()) {
    if (SecondsSince(start) > seconds) return false;
    QTest::qWait(20);
  }
  return true;
}

// A file reader of this process's that still runs: its child named imagevcl-reader
// (a zombie is not one), with the kernel's wait channel it is in.
struct Reader {
  pid_t pid;
  std::string wait;
  bool heldAfterKill;  // killed, and held in a wait no signal ends
};

std::vector<Reader> FileReaders() {
  std::vector<Reader> readers;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string stat = ReadText(entry.path() / "stat");
    const size_t open = stat.find(" ("), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != getpid() || state == 'Z' ||
        stat.substr(open + 2, close - open - 2) != "imagevcl-reader")
      continue;
    // SIGKILL pending, to the thread or to the process, in uninterruptible sleep.
    std::istringstream status(ReadText(entry.path() / "status"));
    unsigned long long pending = 0;
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
        pending |= std::stoull(line.substr(7), nullptr, 16);
    const bool killed = (pending >> (SIGKILL - 1) & 1) != 0;
    readers.push_back({static_cast<pid_t>(std::stol(entry.path().filename().string())),
                       ReadText(entry.path() / "wchan"), state == 'D' && killed});
  }
  return readers;
}

// A FUSE file system of the test's own (fixtures/stalled_fs.py) whose files' reads, opens
// or flushes wait until released. Mounted for one test and ended whichever way
// the test ends: the file system is killed (a call it holds then fails) and unmounted.
class StalledFs {
 public:
  StalledFs() {
    char folder[] = "/tmp/imagevcl-stalled-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      unavailable = "no temporary folder";
      return;
    }
    root_ = folder;
    mount_ = root_ / "mount";
    control_ = root_ / "control";
    std::filesystem::create_directory(mount_);
    std::filesystem::create_directory(control_);
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      unavailable = "/dev/fuse cannot be opened here: no FUSE mount";
      return;
    }
    // Everything the child needs, ready before the fork.
    const std::string script = (kFixtures / "stalled_fs.py").string(), mount = mount_.string(),
                      control = control_.string(), log = (control_ / "log").string();
    // Should the test be killed before its clean-up, the file system unmounts itself.
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
      }
      execlp("python3", "python3", script.c_str(), mount.c_str(), control.c_str(), nullptr);
      _exit(127);
    }
    if (pid_ < 0) {
      unavailable = "no process for the file system";
      return;
    }
    bool ended = false;
    WaitUntil(
        [&] { return HasEvent("mounted") || (ended = waitpid(pid_, nullptr, WNOHANG) == pid_); },
        10.0);
    if (ended) pid_ = -1;
    if (!HasEvent("mounted"))
      unavailable = "cannot mount a FUSE file system here: " + ReadText(control_ / "log");
  }
  ~StalledFs() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!mount_.empty()) umount2(mount_.c_str(), MNT_DETACH);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  StalledFs(const StalledFs&) = delete;
  StalledFs& operator=(const StalledFs&) = delete;

  std::string File(const std::string& name) const { return (mount_ / name).string(); }
  bool HasEvent(const std::string& line) const {
    return ("\n" + ReadText(control_ / "events")).find("\n" + line + "\n") != std::string::npos;
  }
  // Lets the waiting call answer, then holds the next one again.
  void Release(const std::string& name) {
    std::ofstream(control_ / "release").put('\n');
    EXPECT_TRUE(WaitUntil([&] { return HasEvent("answered " + name); }, 5.0))
        << "the file system did not answer";
    std::filesystem::remove(control_ / "release");
    std::filesystem::remove(control_ / "events");
  }

  std::string unavailable;  // why not mounted; empty when mounted

 private:
  std::filesystem::path root_, mount_, control_;
  pid_t pid_ = -1;
};

// Counts what the sink is handed.
struct CountingSink : DownloadSink {
  bool Begin(int64_t) override {
    ++begins;
    return true;
  }
  bool Write(const char*, size_t) override {
    ++writes;
    return true;
  }
  int begins = 0, writes = 0;
};

// A file of several pipefuls arrives byte for byte, twice (the second time from the
// reader kept from the first), even to a sink slower than the reader: the reader hands
// its buffer's pages to the pipe, and must not write them again before they are read.
TEST_F(DownloadTest, ALargeFileArrivesWholeAndUnchangedToASlowSink) {
  struct SlowSink : DownloadSink {
    bool Write(const char* data, size_t size) override {
      body.append(data, size);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      return true;
    }
    std::string body;
  };
  std::string bytes((int64_t{3} << 20) + 4097, '\0');
  uint32_t x = 2463534242u;
  for (char& c : bytes) {  // every page unlike the others
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("imagevcl-large-" + std::to_string(getpid()));
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SlowSink sink;
    EXPECT_TRUE(Download::Fetch(path.string(), sink));
    EXPECT_EQ(sink.body.size(), bytes.size());
    EXPECT_TRUE(sink.body == bytes) << "the body differs from the file";
  }
  std::filesystem::remove(path);
}

// Fetches `path` and presses Esc in a window once `stalled` holds (or after 5 s): the
// seconds from the Esc to the fetch's return.
double SecondsFromEscToReturn(const std::string& path, const std::function<bool()>& stalled,
                              CountingSink& sink) {
  CountingWindow w;
  w.resize(50, 50);
  w.show();
  QApplication::setActiveWindow(&w);
  w.setFocus();
  std::optional<Clock::time_point> esc;
  const Clock::time_point start = Clock::now();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!stalled() && SecondsSince(start) < 5.0) return;
    EXPECT_TRUE(stalled()) << "the read never reached its stall";
    poll.stop();
    esc = Clock::now();
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  poll.start(20);
  EXPECT_FALSE(Download::Fetch(path, sink));
  if (!esc) {
    ADD_FAILURE() << "the fetch ended before Esc";
    return 0;
  }
  return SecondsSince(*esc);
}

// A read, or an open, that the file system holds for good: Esc ends the load within a
// second, and so does the deadline, while the sink hears nothing more. The reader is
// killed: it ends at once where its wait is the page cache's, and where it is in a
// request the daemon has taken, the kernel holds it until the call answers, and then
// it ends. A close that waits holds nothing: the body is whole before it.
TEST_F(DownloadTest, ALoadWhoseFileSystemNeverAnswersEndsOnEscOrAtTheDeadline) {
  StalledFs fs;
  if (!fs.unavailable.empty()) GTEST_SKIP() << fs.unavailable;
  // Gone, but one held by the file system, killed.
  auto readersLeft = [](size_t held) {
    const std::vector<Reader> readers = FileReaders();
    return readers.size() == held && std::all_of(readers.begin(), readers.end(),
                                                 [](const Reader& r) { return r.heldAfterKill; });
  };
  struct Case {
    std::string name, stall;
    int begins;   // an open answered: the size was told
    size_t held;  // the readers the kernel holds after the kill
  };
  const Case cases[] = {
      {"stalled-read.png", "read stalled-read.png 0", 1, 0},
      {"stalled-direct.png", "read stalled-direct.png 0", 1, 1},
      {"stalled-open.png", "open stalled-open.png", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingSink sink;
    const double seconds = SecondsFromEscToReturn(
        fs.File(c.name), [&] { return fs.HasEvent(c.stall); }, sink);
    EXPECT_LT(seconds, 1.0) << "Esc did not end the load within 1 s";
    EXPECT_EQ(sink.begins, c.begins);
    EXPECT_TRUE(WaitUntil([&] { return readersLeft(c.held); }, 1.0))
        << FileReaders().size() << " readers left, " << c.held << " held by the file system";
    fs.Release(c.name);
    EXPECT_TRUE(WaitUntil([] { return FileReaders().empty(); }, 5.0))
        << "the reader did not end once its call answered";
    EXPECT_EQ(sink.writes, 0) << "the sink was fed after the load failed";
  }
  {
    Download::Settings().overallTimeoutMs = 500;
    CountingSink sink;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(Download::Fetch(fs.File("stalled-direct.png"), sink));
    EXPECT_LT(SecondsSince(start), 5.0) << "the deadline did not end the load";
    EXPECT_TRUE(fs.HasEvent("read stalled-direct.png 0"));
    EXPECT_TRUE(WaitUntil([&] { return readersLeft(1); }, 1.0));
    fs.Release("stalled-direct.png");
    EXPECT_TRUE(WaitUntil([] { return FileReaders().empty(); }, 5.0));
    EXPECT_EQ(sink.writes, 0);
    Download::Settings() = saved_;
  }
  // The body is whole before the close: the load is over while the flush waits, and the
  // reader, kept, reads the next file meanwhile, its close left to a thread of its own.
  const Clock::time_point start = Clock::now();
  const std::optional<std::string> body = Download::Fetch(fs.File("stalled-flush.png"));
  EXPECT_LT(SecondsSince(start), 5.0) << "the close held the load";
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(body->size(), 4096u);
  EXPECT_TRUE(WaitUntil([&] { return fs.HasEvent("flush stalled-flush.png"); }, 1.0));
  const std::vector<Reader> kept = FileReaders();
  ASSERT_EQ(kept.size(), 1u);
  Download::Settings().sizeCap = 8192;
  const Clock::time_point next = Clock::now();
  const std::optional<std::string> grown = Download::Fetch(fs.File("growing.png"));
  EXPECT_LT(SecondsSince(next), 5.0) << "the held close held the next load";
  EXPECT_TRUE(grown.has_value());
  EXPECT_FALSE(fs.HasEvent("answered stalled-flush.png"));
  const std::vector<Reader> after = FileReaders();
  ASSERT_EQ(after.size(), 1u) << "not the one reader kept";
  EXPECT_EQ(after[0].pid, kept[0].pid) << "the next load started a reader of its own";
  EXPECT_FALSE(after[0].heldAfterKill);
  fs.Release("stalled-flush.png");
}

// A file that says it has 4096 bytes and reads as 8192: the cap holds for what is read.
TEST_F(DownloadTest, AFileThatGrowsWhileReadIsHeldToTheCap) {
  StalledFs fs;
  if (!fs.unavailable.empty()) GTEST_SKIP() << fs.unavailable;
  Download::Settings().sizeCap = 8191;
  EXPECT_EQ(Download::Fetch(fs.File("growing.png")), std::nullopt);
  Download::Settings().sizeCap = 8192;
  const std::optional<std::string> body = Download::Fetch(fs.File("growing.png"));
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(body->size(), 8192u);
}

// /proc/kmsg blocks until the kernel logs something; a kill ends the wait, so the
// reader ends with the load.
TEST_F(DownloadTest, AReadOfTheKernelLogEndsOnEscOrAtTheDeadline) {
  const int probe = open("/proc/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << "/proc/kmsg cannot be read here (not root, or no such file)";
  close(probe);
  auto inKernelLogWait = [] {
    const std::vector<Reader> readers = FileReaders();
    return readers.size() == 1 && readers[0].wait.find("syslog") != std::string::npos;
  };
  CountingSink sink;
  EXPECT_LT(SecondsFromEscToReturn("/proc/kmsg", inKernelLogWait, sink), 1.0)
      << "Esc did not end the load within 1 s";
  EXPECT_TRUE(WaitUntil([] { return FileReaders().empty(); }, 1.0)) << "the reader was not killed";
  Download::Settings().overallTimeoutMs = 500;
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(Download::Fetch("/proc/kmsg", sink));
  EXPECT_LT(SecondsSince(start), 5.0) << "the deadline did not end the load";
  EXPECT_TRUE(WaitUntil([] { return FileReaders().empty(); }, 1.0)) << "the reader was not killed";
}

TEST_F(DownloadTest, HttpsChecksCertificatesAndNeverRedirectsToHttp) {
  auto tls = [](const char* certificate) {
    return LocalServer::Tls{(kFixtures / "tls" / certificate).string(),
                            (kFixtures / "tls" / "server.key").string()};
  };
  LocalServer good(tls("good.pem")), other(tls("otherhost.pem")), expired(tls("expired.pem")),
      selfSigned(
          {(kFixtures / "selfsigned.pem").string(), (kFixtures / "selfsigned.key").string()});
  const std::string down = "Location: " + server_.Url("/picture.png") + "\r\n";
  for (LocalServer* s : {&good, &other, &expired, &selfSigned}) {
    s->Route("/picture.png", {Response("200 OK", picture_)});
    s->Route("/down", {Response("302 Found", "", down)});
    s->Route("/same", {Response("302 Found", "", "Location: /picture.png\r\n")});
  }
  server_.Route("/up",
                {Response("302 Found", "", "Location: " + good.Url("/picture.png") + "\r\n")});

  // The system's store knows none of them.
  EXPECT_EQ(Download::Fetch(good.Url("/picture.png")), std::nullopt);

  const ScopedEnv store("SSL_CERT_FILE", (kFixtures / "tls" / "ca.pem").string());
  EXPECT_EQ(Download::Fetch(good.Url("/picture.png")), picture_);
  EXPECT_EQ(Download::Fetch(good.Url("/same")), picture_);
  EXPECT_EQ(Download::Fetch(server_.Url("/up")), picture_);  // up to https is fine
  const std::string refused[] = {
      good.Url("/down"),
      other.Url("/picture.png"),       // signed, but for another host's name
      expired.Url("/picture.png"),     // signed, but no longer valid
      selfSigned.Url("/picture.png"),  // nobody signed it
  };
  for (const std::string& address : refused) {
    SCOPED_TRACE(address);
    EXPECT_EQ(Download::Fetch(address), std::nullopt);
  }
  for (const std::string& target : server_.Requests())
    EXPECT_NE(target, "/picture.png") << "followed a redirect from https to http";
  EXPECT_EQ(other.Requests().size() + expired.Requests().size() + selfSigned.Requests().size(), 0u);
}

LocalServer::Tls TlsFixture(const char* certificate) {
  return {(kFixtures / "tls" / certificate).string(), (kFixtures / "tls" / "server.key").string()};
}

// Later loads from a host go over the connection the first one opened, plain and over
// TLS, redirects too; but not once the trusted store has changed.
TEST_F(DownloadTest, LoadsFromOneHostShareOneConnection) {
  LocalServer secure(TlsFixture("good.pem"));
  // The system's store, whatever the environment here names.
  const ScopedEnv noFolder("SSL_CERT_DIR", ""), noBundle("CURL_CA_BUNDLE", ""),
      systemStore("SSL_CERT_FILE", "");
  {
    const ScopedEnv store("SSL_CERT_FILE", (kFixtures / "tls" / "ca.pem").string());
    for (LocalServer* s : {&server_, &secure}) {
      SCOPED_TRACE(s->Url(""));
      s->Route("/kept.png", Kept(KeptResponse("200 OK", picture_)));
      s->Route("/kept-moved", Kept(KeptResponse("302 Found", "", "Location: /kept.png\r\n")));
      for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Download::Fetch(s->Url(i % 4 == 3 ? "/kept-moved" : "/kept.png")), picture_);
      EXPECT_EQ(s->Requests().size(), 10u);
      EXPECT_EQ(s->Connections(), 1);
    }
  }
  // The system's store knows nobody who signed it: neither the kept connection nor its
  // TLS session stands for a handshake checked against this store.
  EXPECT_EQ(Download::Fetch(secure.Url("/kept.png")), std::nullopt);
  EXPECT_EQ(secure.Requests().size(), 10u);
}

// Through a proxy, the loads from a host share the connection to the proxy.
TEST_F(DownloadTest, LoadsThroughAProxyShareOneConnectionToIt) {
  LocalServer proxy;
  proxy.Route("/kept.png", Kept(KeptResponse("200 OK", picture_)));
  const ScopedEnv through("http_proxy", proxy.Url(""));
  const ScopedEnv none("no_proxy", ""), noneUpper("NO_PROXY", "");
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(Download::Fetch("http://pictures.invalid/kept.png"), picture_);
  EXPECT_EQ(proxy.Requests().size(), 8u);
  EXPECT_EQ(proxy.Connections(), 1);
}

// A server that closes each connection: every load connects anew, and after the first
// resumes the TLS session that the one before it was given.
TEST_F(DownloadTest, ANewConnectionResumesTheHostsTlsSession) {
  LocalServer secure(TlsFixture("good.pem"));
  secure.Route("/picture.png", {Response("200 OK", picture_)});
  const ScopedEnv store("SSL_CERT_FILE", (kFixtures / "tls" / "ca.pem").string());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Download::Fetch(secure.Url("/picture.png")), picture_);
  EXPECT_EQ(secure.Connections(), 3);
  EXPECT_EQ(secure.Resumed(), 2);
}

// A load given up mid-body leaves nothing of its answer for the next: the connection it
// was on is closed, and the next load from the host is whole, on a new one.
TEST_F(DownloadTest, ALoadCancelledMidBodyLeavesTheNextLoadWhole) {
  server_.Route("/kept.png", Kept(KeptResponse("200 OK", picture_)));
  Answer half = Kept("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly part");
  half.stall = true;
  server_.Route("/half", half);
  struct FirstBytes : CountingSink {
    bool Write(const char* data, size_t size) override {
      arrived = true;
      return CountingSink::Write(data, size);
    }
    std::atomic<bool> arrived{false};
  };
  Download::Settings().stallTimeoutMs = 60000;
  EXPECT_EQ(Download::Fetch(server_.Url("/kept.png")), picture_);
  FirstBytes sink;
  EXPECT_LT(SecondsFromEscToReturn(
                server_.Url("/half"), [&] { return sink.arrived.load(); }, sink),
            1.0);
  EXPECT_EQ(Download::Fetch(server_.Url("/kept.png")), picture_);
  EXPECT_EQ(Download::Fetch(server_.Url("/kept.png")), picture_);
  EXPECT_EQ(server_.Requests(),
            (std::vector<std::string>{"/kept.png", "/half", "/kept.png", "/kept.png"}));
  EXPECT_EQ(server_.Connections(), 2);
}

}  // namespace
}  // namespace platform
