#include "platform/net/Address.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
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

using Refusal = Address::Refusal;

Address Refused(Refusal why) {
  return {Address::Kind::None, {}, why};
}

// No blank or control character, and every '%' the start of two hex digits other than 00.
Refusal WellFormed(std::string_view address) {
  for (size_t i = 0; i < address.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(address[i]);
    if (c <= ' ' || c == 0x7F) return Refusal::BlankOrControl;
    if (c != '%') continue;
    if (i + 2 >= address.size()) return Refusal::BadEscape;
    const int hi = HexDigit(address[i + 1]), lo = HexDigit(address[i + 2]);
    if (hi < 0 || lo < 0) return Refusal::BadEscape;
    if (hi == 0 && lo == 0) return Refusal::EscapedNul;
    i += 2;
  }
  return Refusal::None;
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
    if (slash == std::string_view::npos) return Refused(Refusal::NoPath);
    const std::string_view host = rest.substr(2, slash - 2);
    if (!host.empty() && !EqualNoCase(host, "localhost")) return Refused(Refusal::OtherHost);
    rest.remove_prefix(slash);
  } else if (rest.substr(0, 1) != "/") {
    return Refused(Refusal::NoPath);
  }
  std::string path;
  if (!DecodePath(rest.substr(0, rest.find_first_of("?#")), path))
    return Refused(Refusal::EscapedSlash);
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

// A name that begins with one of the schemes, read as an address.
std::optional<Address> SchemeAddress(std::string_view name) {
  if (StartsWithNoCase(name, "file:")) {
    const Refusal malformed = WellFormed(name);
    return malformed != Refusal::None ? Refused(malformed) : FileAddress(name.substr(5));
  }
  for (std::string_view scheme : {"http:", "https:"}) {
    if (!StartsWithNoCase(name, scheme)) continue;
    if (const Refusal malformed = WellFormed(name); malformed != Refusal::None)
      return Refused(malformed);
    if (!HasHost(name.substr(scheme.size()))) return Refused(Refusal::NoHost);
    return Address{Address::Kind::Http, std::string(name)};
  }
  return std::nullopt;
}

}  // namespace

Address Address::Parse(std::string_view name, Relative relative) {
  if (name.empty()) return Refused(Refusal::Empty);
  if (name.find('\0') != std::string_view::npos) return Refused(Refusal::NulByte);
  if (name.front() == '/') return {Kind::File, std::string(name)};
  std::optional<Address> address = SchemeAddress(name);
  if (address && (address->kind != Kind::None || relative == Relative::Refused)) return *address;
  if (relative == Relative::Refused) return Refused(Refusal::RelativePath);
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  if (ec) return address ? *address : Refused(Refusal::NoWorkingFolder);
  const std::filesystem::path path = folder / std::filesystem::path(name);
  // "http:x.png" is no address, but it may well be the name of a file here.
  if (address && !std::filesystem::exists(path, ec)) return *address;
  return {Kind::File, path.string()};
}

std::string_view Address::Why(Refusal refusal) {
  switch (refusal) {
    case Refusal::None:
      return {};
    case Refusal::Empty:
      return "an empty name";
    case Refusal::NulByte:
      return "a NUL byte in the name";
    case Refusal::RelativePath:
      return "not an absolute path or an address";
    case Refusal::NoWorkingFolder:
      return "a relative path, and the working folder is gone";
    case Refusal::BadEscape:
      return "a bad escape in the address ('%' without two hex digits)";
    case Refusal::EscapedNul:
      return "%00 in the address";
    case Refusal::BlankOrControl:
      return "a blank or a control character in the address";
    case Refusal::EscapedSlash:
      return "%2F in a file: path";
    case Refusal::OtherHost:
      return "a file: address of another host";
    case Refusal::NoPath:
      return "a file: address without a path from the root";
    case Refusal::NoHost:
      return "a web address without a host";
  }
  return {};
}

}  // namespace platform::net
