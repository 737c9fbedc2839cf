#pragma once
// The picture formats the viewer decodes, as names of files know them: by extension.

#include <string>
#include <string_view>

namespace platform {

// Whether the name ends in the extension of a format the viewer decodes, in any letter
// case ("a.png", "b.JPG", "x.y.gif"); a name that is only an extension (".png") is not.
bool IsPictureFileName(std::string_view fileName);

// Every extension IsPictureFileName knows, lower case, separated by spaces, in the
// order of the table of formats ("png jpg jpeg ...").
std::string PictureExtensions();

}  // namespace platform
