#pragma once
// What an address names: a resource over http or https (the address as given, for
// curl), a local file (its path), or nothing we fetch.

#include <string>

namespace platform::net {

struct Address {
  enum class Kind { None, Http, File };
  Kind kind = Kind::None;
  std::string target;  // the URL for Http, the decoded path for File

  // "http://..." and "https://..." (any letter case in the scheme); "file:/path",
  // "file:///path" and "file://localhost/path" with %XX escapes; an absolute path
  // ("/home/me/a.png") as it is. Anything else, a relative path too, is None.
  static Address Parse(const std::string& address);
};

}  // namespace platform::net
