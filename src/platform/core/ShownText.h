#pragma once
// Inside the platform layer only: a text's bytes as a person reads them. A name may
// hold any byte but NUL; where it is shown (a row of a list, a line on stderr) it must
// stay one line of valid UTF-8. The bytes themselves are kept elsewhere, as they are.

#include <string>
#include <string_view>

namespace platform {

// Valid UTF-8 as it is, but: a line break or tab as \n, \r, \t; another control
// character as \xHH (C0 and DEL) or \uHHHH (C1, the line and paragraph separators);
// a byte that is no part of valid UTF-8 as \xHH. A backslash stays as it is: the shown
// text is for reading, never read back.
std::string ShownText(std::string_view bytes);

}  // namespace platform
