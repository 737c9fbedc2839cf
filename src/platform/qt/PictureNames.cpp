#include "platform/PictureNames.h"

#include <QString>
#include <QUrl>

namespace platform {

namespace {

std::string_view Trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    f(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// The name a URI stands for, or empty.
std::string NameOfUri(std::string_view uri) {
  const QUrl url(QString::fromUtf8(uri.data(), static_cast<qsizetype>(uri.size())),
                 QUrl::StrictMode);
  if (!url.isValid()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("file")) {
    // Only this machine's files: no host, or the local host by name.
    if (!url.host().isEmpty() &&
        url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
      return {};
    // toLocalFile would keep a named host as a network share: the path alone is the file.
    const QString path = url.path(QUrl::FullyDecoded);
    return path.startsWith(QLatin1Char('/')) ? path.toStdString() : std::string();
  }
  if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
      !url.host().isEmpty())
    return std::string(uri);
  return {};
}

}  // namespace

std::vector<std::string> NamesFromUriList(std::string_view uriList) {
  std::vector<std::string> names;
  ForEachLine(uriList, [&](std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') return;
    std::string name = NameOfUri(line);
    if (!name.empty()) names.push_back(std::move(name));
  });
  return names;
}

std::vector<std::string> NamesFromText(std::string_view text) {
  std::vector<std::string> names;
  bool all = true;
  ForEachLine(text, [&](std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || !all) return;
    std::string name = line.front() == '/' ? std::string(line) : NameOfUri(line);
    if (name.empty())
      all = false;
    else
      names.push_back(std::move(name));
  });
  if (!all) names.clear();
  return names;
}

}  // namespace platform
