#pragma once
// What a drop or the clipboard hands the program, read as names of pictures: local
// files and folders as absolute paths, and http and https addresses as they came.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A text/uri-list: one URI a line, '#' lines are comments. file: URIs of this machine
// become their paths; http and https URIs stay; anything else is left out.
std::vector<std::string> NamesFromUriList(std::string_view uriList);

// Plain text: names only when every line that is not blank is one (an absolute path,
// a file:, http: or https: address); any other text holds none.
std::vector<std::string> NamesFromText(std::string_view text);

}  // namespace platform
