#include "platform/net/Address.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace platform::net {

namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return EqualNoCase(s.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// No blank or control character, and every '%' the start of two hex digits other than 00.
bool WellFormed(std::string_view address) {
  for (size_t i = 0; i < address.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(address[i]);
    if (c <= ' ' || c == 0x7F) return false;
    if (c != '%') continue;
    if (i + 2 >= address.size()) return false;
    const int hi = HexDigit(address[i + 1]), lo = HexDigit(address[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
    i += 2;
  }
  return true;
}

// The escapes of a well-formed path decoded; false for an escaped slash.
bool DecodePath(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    const char c = static_cast<char>(HexDigit(in[i + 1]) * 16 + HexDigit(in[i + 2]));
    if (c == '/') return false;
    out += c;
    i += 2;
  }
  return true;
}

Address FileAddress(std::string_view rest) {  // what follows "file:"
  if (rest.substr(0, 2) == "//") {
    const size_t slash = rest.find('/', 2);
    if (slash == std::string_view::npos) return {};
    const std::string_view host = rest.substr(2, slash - 2);
    if (!host.empty() && !EqualNoCase(host, "localhost")) return {};  // another machine's file
    rest.remove_prefix(slash);
  } else if (rest.substr(0, 1) != "/") {
    return {};
  }
  std::string path;
  if (!DecodePath(rest.substr(0, rest.find_first_of("?#")), path)) return {};
  return {Address::Kind::File, path};
}

// What follows "http:" or "https:" begins with a host: "//host", "//user@host:port".
bool HasHost(std::string_view rest) {
  if (rest.substr(0, 2) != "//") return false;
  std::string_view host = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  if (host.substr(0, 1) != "[") host = host.substr(0, host.find(':'));
  return !host.empty();
}

}  // namespace

Address Address::Parse(std::string_view name, Relative relative) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return {};
  if (name.front() == '/') return {Kind::File, std::string(name)};
  if (StartsWithNoCase(name, "file:"))
    return WellFormed(name) ? FileAddress(name.substr(5)) : Address{};
  for (std::string_view scheme : {"http:", "https:"})
    if (StartsWithNoCase(name, scheme))
      return WellFormed(name) && HasHost(name.substr(scheme.size()))
                 ? Address{Kind::Http, std::string(name)}
                 : Address{};
  if (relative == Relative::Refused) return {};
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  if (ec) return {};
  return {Kind::File, (folder / std::filesystem::path(name)).string()};
}

}  // namespace platform::net
