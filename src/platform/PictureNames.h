#pragma once
// What a user hands the program, read as names of pictures: one name (an argument, a
// line of a drop or of a paste) as a local path, a web address or nothing, and the
// names a drop or the clipboard holds. Every one is read by the rules the downloads
// read addresses by (platform/net/Address.h): an absolute path as it is, file: of this
// machine with its escapes decoded, http and https as given, a bad escape or %00 in an
// address nothing at all.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PictureName {
  enum class Kind { Nothing, LocalPath, WebAddress };
  Kind kind = Kind::Nothing;
  std::string text;  // the absolute path, or the web address as given
};

// Whether a relative path names a file from the working folder (the command line), or
// nothing (a drop, a paste).
enum class RelativePaths { Refused, FromWorkingFolder };

PictureName ReadPictureName(std::string_view name, RelativePaths relative = RelativePaths::Refused);

// A text/uri-list: one name a line, '#' lines are comments, blanks around a line
// ignored; lines that name nothing are left out.
std::vector<std::string> NamesFromUriList(std::string_view uriList);

// Plain text: names only when every line that is not blank is one; any other text
// holds none.
std::vector<std::string> NamesFromText(std::string_view text);

}  // namespace platform
