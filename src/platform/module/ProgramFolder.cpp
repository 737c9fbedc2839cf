#include "platform/module/ProgramFolder.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

namespace platform {

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof path) || path[0] != '/') return {};
  std::string folder(path, static_cast<size_t>(n));
  folder.erase(std::max<size_t>(folder.rfind('/'), 1));
  return folder;
}

}  // namespace platform
