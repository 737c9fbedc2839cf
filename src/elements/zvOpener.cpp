#include "elements/zvOpener.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/PictureFormats.h"
#include "platform/PictureNames.h"

namespace fs = std::filesystem;

namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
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

void AddName(const TText& name, platform::RelativePaths relative, std::vector<TText>& rows) {
  const platform::PictureName named = platform::ReadPictureName(name, relative);
  switch (named.kind) {
    case platform::PictureName::Kind::Nothing:
      return;
    case platform::PictureName::Kind::WebAddress:
      rows.push_back(named.text);
      return;
    case platform::PictureName::Kind::LocalPath:
      break;
  }
  const fs::path path = fs::path(named.text).lexically_normal();
  std::error_code ec;
  if (fs::is_directory(path, ec))
    AddFolder(path, rows);
  else if (fs::is_regular_file(path, ec))
    rows.push_back(path.string());
}

}  // namespace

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

std::vector<TText> TZVOpener::Rows(const std::vector<TText>& names,
                                   platform::RelativePaths relative) {
  std::vector<TText> rows;
  for (const TText& name : names) AddName(name, relative, rows);
  return rows;
}

void TZVOpener::doStart(TData&, uint16_t) {
  Open(Names, platform::RelativePaths::FromWorkingFolder);
}

void TZVOpener::doOpen(TData& data, uint16_t) {
  Open(DataChainToStrings(data), platform::RelativePaths::Refused);
}

void TZVOpener::Open(const std::vector<TText>& names, platform::RelativePaths relative) {
  const std::vector<TText> rows = Rows(names, relative);
  if (rows.empty()) return;
  const int32_t first = ReadInteger(Added);
  TTextChain added(rows);
  FireEvent(onAdd, added.First());
  FireEventInt(onSelect, first);
  FireEventStr(onLoad, rows.front());
}
