#pragma once
// A helper program of ours (the decoder, the file reader) started as `name --parent
// PID`: its end of a socket as its fd `socketFd`, stdin and stdout otherwise on
// /dev/null, stderr ours (what it has to say reaches the user as ours does), nothing
// else of ours open, and signals as a fresh program has them. Run it from the
// launcher's thread (ProcessLauncher.h): the child's pid, or -1 with errno's value in
// `*error`.

#include <sys/types.h>

#include <string>

namespace platform::process {

// `name` in `folder` (the running program's own); empty when the folder is unknown.
std::string HelperPath(const std::string& folder, const char* name);

pid_t SpawnHelper(const std::string& path, const char* name, int socket, int socketFd, int* error);

// How a helper ended, for the line that tells it did not start: " (exit status 3)",
// " (signal 9)", or empty when that is unknown (-1).
std::string HowItEnded(int status);

}  // namespace platform::process
