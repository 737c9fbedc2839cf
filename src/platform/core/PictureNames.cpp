#include "platform/PictureNames.h"

#include "platform/net/Address.h"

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

}  // namespace

PictureName ReadPictureName(std::string_view name, RelativePaths relative) {
  using net::Address;
  Address address = Address::Parse(name, relative == RelativePaths::FromWorkingFolder
                                             ? Address::Relative::FromWorkingFolder
                                             : Address::Relative::Refused);
  switch (address.kind) {
    case Address::Kind::File:
      return {PictureName::Kind::LocalPath, std::move(address.target)};
    case Address::Kind::Http:
      return {PictureName::Kind::WebAddress, std::move(address.target)};
    case Address::Kind::None:
      break;
  }
  return {};
}

std::vector<std::string> NamesFromUriList(std::string_view uriList) {
  std::vector<std::string> names;
  ForEachLine(uriList, [&](std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') return;
    PictureName name = ReadPictureName(line);
    if (name.kind != PictureName::Kind::Nothing) names.push_back(std::move(name.text));
  });
  return names;
}

std::vector<std::string> NamesFromText(std::string_view text) {
  std::vector<std::string> names;
  bool all = true;
  ForEachLine(text, [&](std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || !all) return;
    PictureName name = ReadPictureName(line);
    if (name.kind == PictureName::Kind::Nothing)
      all = false;
    else
      names.push_back(std::move(name.text));
  });
  if (!all) names.clear();
  return names;
}

}  // namespace platform
