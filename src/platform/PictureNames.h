#pragma once
// What a user hands the program, read as names of pictures: one name (an argument, a
// line of a drop or of a paste) as a local path, a web address or nothing, and the
// names a drop or the clipboard holds. Every one is read by the rules the downloads
// read addresses by (platform/net/Address.h): an absolute path as it is, file: of this
// machine with its escapes decoded, http and https as given, a bad escape or %00 in an
// address nothing at all. A name is any bytes but NUL: line breaks, blanks at its ends
// and bytes that are no UTF-8 are its own.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PictureName {
  enum class Kind { Nothing, LocalPath, WebAddress };
  Kind kind = Kind::Nothing;
  std::string text;    // the absolute path, or the web address as given
  std::string reason;  // with Nothing: why, in the user's words ("%00 in the address")
};

// Whether a relative path names a file from the working folder (the command line), or
// nothing (a drop, a paste). Where it does, a name that begins like an address but is
// none ("http:x.png") is the file of that name when there is one.
enum class RelativePaths { Refused, FromWorkingFolder };

PictureName ReadPictureName(std::string_view name, RelativePaths relative = RelativePaths::Refused);

// Why the program takes no picture from what a name was read as: the reason it names
// nothing, "no such file or folder" for a path of nothing, "not a file or folder" for a
// pipe or a device; empty when it is a file, a folder or a web address.
std::string WhyRefused(const PictureName& named);

// One line on stderr, "imagevcl: 'name': why", the name shown as the list shows it
// (line breaks and bytes that are no UTF-8 as escapes), so the line stays one.
void TellRefused(std::string_view name, std::string_view why);

// A name as a drop or a paste holds it (a line, blanks around it trimmed), and what it
// was read as.
struct HandedName {
  std::string given;
  PictureName named;
};

// A text/uri-list: one name a line, '#' lines are comments, blanks around a line
// ignored; every other line is a name, whether it names something or not.
std::vector<HandedName> NamesFromUriList(std::string_view uriList);

// Plain text: names only when every line that is not blank names something; any other
// text holds words, not names, and so none.
std::vector<HandedName> NamesFromText(std::string_view text);

// Whether any of them names something: a drop of them is taken.
bool NamesSomething(const std::vector<HandedName>& names);

// What a drop or a paste hands on: the names that stand for a picture, in order; each
// of the others is told on stderr with why, as the command line's are.
std::vector<std::string> TakeNames(const std::vector<HandedName>& names);

}  // namespace platform
