#pragma once
// What a name a user hands the program stands for: a resource over http or https (the
// address as given, for curl), a local file (its absolute path), or nothing, and then
// why. The one reading of names for the command line, drops, pastes and downloads:
//
// - An absolute path ("/home/me/a b.png") is that file, as it is: a plain path has no
//   escapes, '%' is a letter there.
// - A relative path is a file under the working folder where the caller allows it
//   (the command line), and nothing elsewhere. Only the schemes below make a name an
//   address, so on the command line "notes:2.png" is a file name and "ftp://h/p" a
//   path that names no file.
// - "file:/p", "file:///p" and "file://localhost/p" (scheme and host in any letter
//   case) are the file /p, its %XX escapes decoded. '?' and '#' end the path: a file
//   manager writes them %3F and %23 when a name holds them. Another host, or no slash
//   after "file:", names nothing.
// - "http://host..." and "https://host..." (scheme in any letter case) are kept as
//   given; without a host they name nothing.
// - In any address, a '%' not followed by two hex digits, "%00", a blank or a control
//   character makes the whole address name nothing; so does "%2F" in a file: path,
//   since no file name holds a slash.
// - Where relative paths count, a name that begins like an address but is none
//   ("http:x.png", "file:ok.png") is the file or folder of that name under the working
//   folder when there is one; a well-formed address stays an address.
// - An empty name, or one holding a NUL byte, names nothing.

#include <string>
#include <string_view>

namespace platform::net {

struct Address {
  enum class Kind { None, Http, File };
  // Why a name names nothing (None otherwise): one for each rule above that refuses.
  enum class Refusal {
    None,
    Empty,
    NulByte,
    RelativePath,     // where relative paths do not count
    NoWorkingFolder,  // where they do, but the working folder is gone
    BadEscape,        // '%' not followed by two hex digits
    EscapedNul,       // "%00"
    BlankOrControl,   // a blank or a control character
    EscapedSlash,     // "%2F" in a file: path
    OtherHost,        // file://otherhost/...
    NoPath,           // file:a.png, file://localhost
    NoHost,           // http:/p, https://
  };

  Kind kind = Kind::None;
  std::string target;  // the URL for Http, the absolute path for File
  Refusal refusal = Refusal::None;

  // Whether a relative path names a file from the working folder, or nothing.
  enum class Relative { Refused, FromWorkingFolder };

  static Address Parse(std::string_view name, Relative relative = Relative::Refused);
  // The refusal in words for the user: "%00 in the address"; empty for None.
  static std::string_view Why(Refusal refusal);
};

}  // namespace platform::net
