#include "platform/net/Address.h"

#include <cctype>

namespace platform::net {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// %XX escapes decoded; false for a broken escape or one that makes a NUL byte.
bool PercentDecode(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

Address FileAddress(const std::string& rest) {  // what follows "file:"
  std::string path;
  if (rest.rfind("//", 0) == 0) {
    const size_t slash = rest.find('/', 2);
    if (slash == std::string::npos) return {};
    const std::string host = Lower(rest.substr(2, slash - 2));
    if (!host.empty() && host != "localhost") return {};  // another machine's file
    path = rest.substr(slash);
  } else if (rest.rfind('/', 0) == 0) {
    path = rest;
  } else {
    return {};
  }
  path = path.substr(0, path.find_first_of("?#"));
  std::string decoded;
  if (!PercentDecode(path, decoded)) return {};
  return {Address::Kind::File, decoded};
}

}  // namespace

Address Address::Parse(const std::string& address) {
  if (address.empty() || address.find('\0') != std::string::npos) return {};
  if (address.front() == '/') return {Kind::File, address};
  const size_t colon = address.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(address[i]);
    const bool ok =
        std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  const std::string scheme = Lower(address.substr(0, colon));
  const std::string rest = address.substr(colon + 1);
  if (scheme == "file") return FileAddress(rest);
  if ((scheme == "http" || scheme == "https") && rest.rfind("//", 0) == 0 && rest.size() > 2)
    return {Kind::Http, address};
  return {};
}

}  // namespace platform::net
