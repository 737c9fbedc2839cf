#pragma once
// A module file looked at before it is mapped: a file cut short (an interrupted copy
// or install) would otherwise be mapped whole by dlopen, and the first touch of a page
// past its end kills the program with SIGBUS. The file must be a regular file holding
// a shared object for this build (ELF class, byte order and machine), with its ELF
// header, its program header table, every segment's file contents and its section
// header table all inside the file.

#include <string>

namespace platform {

// Why the open file `fd` cannot be loaded, in words for a user ("is cut short ..."),
// or empty when it can. Reads with pread: the descriptor's offset is left alone.
std::string ModuleFileFault(int fd);

}  // namespace platform
