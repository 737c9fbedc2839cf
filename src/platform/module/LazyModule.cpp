#include "platform/module/LazyModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace platform {

namespace {

// ../lib/imagevcl from the running program's folder, as an absolute path; empty when
// the program's own file cannot be told. /proc/self/exe has no symbolic link and no
// "." or ".." left in it, so its folder's parent is found by cutting at slashes.
std::string ModuleFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof path) || path[0] != '/') return {};
  std::string folder(path, static_cast<size_t>(n));
  for (int up = 0; up < 2; ++up) folder.erase(std::max<size_t>(folder.rfind('/'), 1));
  if (folder == "/") folder.clear();
  return folder + "/lib/imagevcl";
}

}  // namespace

void LazyModule::Load() {
  const std::string file = std::string("libimagevcl-") + name_ + ".so";
  const std::string folder = ModuleFolder();
  if (folder.empty()) {
    error_ = file + ": not found";
    return;
  }
  const std::string path = folder + "/" + file;
  // Its own symbols stay its own: the module brings copies of what it shares with us.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : path + ": cannot be loaded";
  }
}

void* LazyModule::Entry(const char* symbol) {
  std::call_once(once_, [this] { Load(); });
  return handle_ != nullptr ? dlsym(handle_, symbol) : nullptr;
}

}  // namespace platform
