#include "platform/Download.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace platform {

namespace {

bool fetching = false;

QPointer<QNetworkAccessManager> manager;

void DestroyManager() {
  delete manager.data();
}

// One manager for the process, so connections and the proxy lookup are shared. It
// goes while the application object still stands: its network thread closes TLS
// connections on the way out, and that needs the application.
QNetworkAccessManager* Manager() {
  static bool proxiesFromEnvironment = false;
  if (!proxiesFromEnvironment) {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    proxiesFromEnvironment = true;
  }
  if (!manager) {
    manager = new QNetworkAccessManager(QCoreApplication::instance());
    qAddPostRoutine(DestroyManager);
  }
  return manager;
}

// Appends what `device` has ready to `body`; false once the body would pass `cap`.
bool ReadAvailable(QIODevice& device, std::string& body, int64_t cap) {
  for (;;) {
    const qint64 ready = device.bytesAvailable();
    if (ready <= 0) return true;
    if (static_cast<int64_t>(body.size()) + ready > cap) return false;
    const size_t old = body.size();
    body.resize(old + static_cast<size_t>(ready));
    const qint64 got = device.read(body.data() + old, ready);
    body.resize(old + static_cast<size_t>(std::max<qint64>(got, 0)));
    if (got <= 0) return true;
  }
}

std::optional<std::string> ReadFile(const QUrl& url, int64_t cap) {
  const QString path = url.toLocalFile();
  if (path.isEmpty()) return std::nullopt;
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > cap) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  std::string body;
  body.reserve(static_cast<size_t>(info.size()));
  // A file may grow while it is read: keep reading to its end, under the cap.
  char chunk[1 << 16];
  for (;;) {
    const qint64 got = file.read(chunk, sizeof chunk);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    if (static_cast<int64_t>(body.size()) + got > cap) return std::nullopt;
    body.append(chunk, static_cast<size_t>(got));
  }
  return body;
}

bool SuccessStatus(const QNetworkReply& reply) {
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return false;
  const int code = status.toInt();
  return code >= 200 && code <= 299;
}

std::optional<std::string> ReadNetwork(const QUrl& url, const DownloadSettings& settings) {
  QNetworkAccessManager* manager = Manager();
  if (manager == nullptr) return std::nullopt;

  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(std::max(0, settings.maxRedirects));
  // Runs from the start of the request and again after every byte, so a connect, a
  // handshake or an answer that never comes fails as a silence in the body does.
  // 0 switches it off, as a non-positive setting means.
  request.setTransferTimeout(std::max(0, settings.stallTimeoutMs));

  std::unique_ptr<QNetworkReply> reply(manager->get(request));
  if (!reply) return std::nullopt;

  const int64_t cap = settings.sizeCap;
  std::string body;
  bool failed = false;
  QEventLoop loop;

  auto fail = [&] {
    failed = true;
    reply->abort();
  };
  // Nothing may leave a slot as an exception: Qt cannot unwind through its event loop.
  auto guarded = [&](auto&& step) {
    return [&, step] {
      if (failed) return;
      try {
        step();
      } catch (...) {
        fail();
      }
    };
  };

  // Headers of the final answer: refuse an error status or a declared size over the
  // cap before any of the body comes, and make room for the body in one piece.
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, guarded([&] {
                     const QVariant status =
                         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                     if (!status.isValid()) return;
                     const int code = status.toInt();
                     if (code >= 300 && code <= 399) return;  // a redirect Qt follows
                     if (code < 200 || code > 299) return fail();
                     const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                     if (!length.isValid()) return;
                     const qint64 declared = length.toLongLong();
                     if (declared > cap) return fail();
                     if (declared > 0) body.reserve(static_cast<size_t>(declared));
                   }));
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, guarded([&] {
                     if (!SuccessStatus(*reply)) return;
                     if (!ReadAvailable(*reply, body, cap)) fail();
                   }));
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

  if (!failed && reply->error() == QNetworkReply::NoError && SuccessStatus(*reply)) {
    // Whatever came with the last signal before the end.
    if (!ReadAvailable(*reply, body, cap)) failed = true;
  } else {
    failed = true;
  }
  reply->disconnect();
  reply.reset();
  if (failed) return std::nullopt;
  return body;
}

}  // namespace

DownloadSettings& Download::Settings() {
  static DownloadSettings settings;
  return settings;
}

bool Download::Busy() {
  return fetching;
}

std::optional<std::string> Download::Fetch(const std::string& address) {
  if (fetching || address.empty()) return std::nullopt;
  try {
    // The manager and the wait live on the application's thread.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app->thread() != QThread::currentThread()) return std::nullopt;
    // A plain absolute path is a local file, read as a file: address is.
    if (address.front() == '/')
      return ReadFile(QUrl::fromLocalFile(QString::fromStdString(address)), Settings().sizeCap);
    const QUrl url(QString::fromStdString(address), QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const DownloadSettings settings = Settings();
    if (scheme == QLatin1String("file")) return ReadFile(url, settings.sizeCap);
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    if (url.host().isEmpty()) return std::nullopt;
    // Busy and the wait cursor last exactly as long as the wait, whichever way it ends.
    const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    fetching = true;
    if (cursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const auto done = qScopeGuard([cursor] {
      if (cursor) QGuiApplication::restoreOverrideCursor();
      fetching = false;
    });
    return ReadNetwork(url, settings);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace platform
