#include "platform/PictureFormats.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/codec/FormatTable.h"

namespace platform {

namespace {

// The table's extensions, in its order.
const std::vector<std::string_view>& Extensions() {
  static const std::vector<std::string_view> all = [] {
    std::vector<std::string_view> list;
    for (const codec::FormatRow& row : codec::FormatRows())
      for (std::string_view ext : codec::Words(row.extensions)) list.push_back(ext);
    return list;
  }();
  return all;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool IsPictureFileName(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = fileName.substr(dot + 1);
  return std::any_of(Extensions().begin(), Extensions().end(),
                     [&](std::string_view known) { return SameNoCase(ext, known); });
}

std::string PictureExtensions() {
  std::string list;
  for (std::string_view ext : Extensions()) (list += list.empty() ? "" : " ") += ext;
  return list;
}

}  // namespace platform
