#pragma once
// The folder of the running program's own file, as /proc/self/exe names it: where the
// program's parts are found from (its modules in ../lib/<multiarch>/imagevcl, its decoder program
// beside it), installed or in a build tree, which is laid out the same way. Never the
// current folder or a search path, and no folder of the build or the installation is
// compiled in.

#include <string>

namespace platform {

// An absolute path without a slash at its end ("/" for the root); empty when the
// program's own file cannot be told.
std::string ProgramFolder();

}  // namespace platform
