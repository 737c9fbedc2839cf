#include "platform/process/HelperProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/process/UniqueFd.h"

extern char** environ;

namespace platform::process {

std::string HelperPath(const std::string& folder, const char* name) {
  if (folder.empty()) return {};
  return (folder == "/" ? "" : folder) + "/" + name;
}

std::string HowItEnded(int status) {
  if (status == -1) return "";
  if (WIFEXITED(status)) return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  if (WIFSIGNALED(status)) return " (signal " + std::to_string(WTERMSIG(status)) + ")";
  return "";
}

pid_t SpawnHelper(const std::string& path, const char* name, int socket, int socketFd, int* error) {
  // Above every fd the child is given, so that no open or dup2 of the spawn overwrites it.
  const int highest = std::max(socketFd, STDERR_FILENO);
  UniqueFd raised;
  if (socket <= highest) {
    raised = UniqueFd(fcntl(socket, F_DUPFD_CLOEXEC, highest + 1));
    if (!raised.Valid()) {
      *error = errno;
      return -1;
    }
    socket = raised.Get();
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if ((*error = posix_spawn_file_actions_init(&actions)) != 0) return -1;
  if ((*error = posix_spawnattr_init(&attributes)) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  std::string program = name, flag = "--parent", parent = std::to_string(getpid());
  char* argv[] = {program.data(), flag.data(), parent.data(), nullptr};
  pid_t pid = -1;
  *error = posix_spawn_file_actions_adddup2(&actions, socket, socketFd);
  if (*error == 0 && socketFd != STDIN_FILENO)
    *error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (*error == 0 && socketFd != STDOUT_FILENO)
    *error = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (*error == 0) *error = posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
  if (*error == 0) *error = posix_spawnattr_setsigmask(&attributes, &none);
  if (*error == 0) *error = posix_spawnattr_setsigdefault(&attributes, &all);
  if (*error == 0)
    *error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (*error == 0) *error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return *error == 0 ? pid : -1;
}

}  // namespace platform::process
