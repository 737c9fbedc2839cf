#include "platform/PictureNames.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/core/ShownText.h"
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
      return {PictureName::Kind::LocalPath, std::move(address.target), {}};
    case Address::Kind::Http:
      return {PictureName::Kind::WebAddress, std::move(address.target), {}};
    case Address::Kind::None:
      break;
  }
  return {PictureName::Kind::Nothing, {}, std::string(Address::Why(address.refusal))};
}

std::string WhyRefused(const PictureName& named) {
  switch (named.kind) {
    case PictureName::Kind::Nothing:
      return named.reason;
    case PictureName::Kind::WebAddress:
      return {};
    case PictureName::Kind::LocalPath:
      break;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(named.text, ec);
  if (!fs::exists(status)) return "no such file or folder";
  // A pipe or a device holds no picture the list could load.
  if (!fs::is_regular_file(status) && !fs::is_directory(status)) return "not a file or folder";
  return {};
}

void TellRefused(std::string_view name, std::string_view why) {
  const std::string line = "imagevcl: '" + ShownText(name) + "': " + std::string(why) + "\n";
  std::fputs(line.c_str(), stderr);
}

std::vector<HandedName> NamesFromUriList(std::string_view uriList) {
  std::vector<HandedName> names;
  ForEachLine(uriList, [&](std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') return;
    names.push_back({std::string(line), ReadPictureName(line)});
  });
  return names;
}

std::vector<HandedName> NamesFromText(std::string_view text) {
  std::vector<HandedName> names;
  bool all = true;
  ForEachLine(text, [&](std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || !all) return;
    PictureName name = ReadPictureName(line);
    all = name.kind != PictureName::Kind::Nothing;
    names.push_back({std::string(line), std::move(name)});
  });
  if (!all) names.clear();
  return names;
}

bool NamesSomething(const std::vector<HandedName>& names) {
  for (const HandedName& name : names)
    if (name.named.kind != PictureName::Kind::Nothing) return true;
  return false;
}

std::vector<std::string> TakeNames(const std::vector<HandedName>& names) {
  std::vector<std::string> taken;
  for (const HandedName& name : names) {
    if (const std::string why = WhyRefused(name.named); !why.empty())
      TellRefused(name.given, why);
    else
      taken.push_back(name.named.text);
  }
  return taken;
}

}  // namespace platform
