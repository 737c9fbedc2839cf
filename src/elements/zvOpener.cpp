#include "elements/zvOpener.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/ListBox.h"
#include "platform/PictureFormats.h"

namespace fs = std::filesystem;

namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  c = Lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The local path of a file: address (file:///p, file://localhost/p, file:/p), or empty.
TText PathOfFileAddress(std::string_view address) {
  std::string_view rest = address.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return {};
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return {};
  rest = rest.substr(0, rest.find_first_of("?#"));
  TText path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// The pictures of a folder, not of its sub-folders, without hidden files.
void AddFolder(const fs::path& folder, std::vector<TText>& rows) {
  std::error_code ec;
  std::vector<TText> found;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const TText name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || !TZVOpener::IsPictureFile(name)) continue;
    std::error_code typeError;
    if (!fs::is_regular_file(it->path(), typeError)) continue;
    found.push_back(name);
  }
  std::sort(found.begin(), found.end(), TZVOpener::NaturalLess);
  for (const TText& name : found) rows.push_back((folder / name).string());
}

void AddName(const TText& name, std::vector<TText>& rows) {
  if (name.empty()) return;
  TText pathName = name;
  if (TZVOpener::IsAddress(name)) {
    if (!StartsWithNoCase(name, "file:")) {
      rows.push_back(name);
      return;
    }
    pathName = PathOfFileAddress(name);
    if (pathName.empty()) return;
  }
  std::error_code ec;
  const fs::path path = fs::absolute(fs::path(pathName), ec).lexically_normal();
  if (ec) return;
  if (fs::is_directory(path, ec))
    AddFolder(path, rows);
  else if (fs::is_regular_file(path, ec))
    rows.push_back(path.string());
}

}  // namespace

bool TZVOpener::IsAddress(std::string_view name) {
  return StartsWithNoCase(name, "http:") || StartsWithNoCase(name, "https:") ||
         StartsWithNoCase(name, "file:");
}

bool TZVOpener::IsPictureFile(std::string_view fileName) {
  return platform::IsPictureFileName(fileName);
}

TText TZVOpener::PictureExtensions() {
  return platform::PictureExtensions();
}

bool TZVOpener::NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Runs of digits compare as numbers: leading zeros aside, the longer is larger.
      size_t ia = i, jb = j;
      while (ia < a.size() && a[ia] == '0') ++ia;
      while (jb < b.size() && b[jb] == '0') ++jb;
      size_t ea = ia, eb = jb;
      while (ea < a.size() && IsDigit(a[ea])) ++ea;
      while (eb < b.size() && IsDigit(b[eb])) ++eb;
      if (ea - ia != eb - jb) return ea - ia < eb - jb;
      const int c = a.substr(ia, ea - ia).compare(b.substr(jb, eb - jb));
      if (c != 0) return c < 0;
      i = ea;
      j = eb;
      continue;
    }
    const char ca = Lower(a[i]), cb = Lower(b[j]);
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // equal but for letter case or leading zeros: still one order
}

std::vector<TText> TZVOpener::Rows(const std::vector<TText>& names) {
  std::vector<TText> rows;
  for (const TText& name : names) AddName(name, rows);
  return rows;
}

void TZVOpener::doStart(TData&, uint16_t) {
  Open(Names);
}

void TZVOpener::doOpen(TData& data, uint16_t) {
  Open(DataToString(data));
}

void TZVOpener::Open(const TText& names) {
  const std::vector<TText> rows = Rows(platform::SplitLines(names));
  if (rows.empty()) return;
  const int32_t first = ReadInteger(Added);
  TText text;
  for (const TText& row : rows) text += row + "\r\n";
  FireEventStr(onAdd, text);
  FireEventInt(onSelect, first);
  FireEventStr(onLoad, rows.front());
}
