#include "platform/module/LazyModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// The folder the running program is in.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string_view exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(exe.substr(0, slash));
}

std::vector<std::string> Folders() {
  std::vector<std::string> folders;
  // Where this build put them; then beside an installed program, wherever it was put.
  for (std::string_view list : {std::string_view(IMAGEVCL_BUILD_MODULE_DIR)})
    if (!list.empty()) folders.emplace_back(list);
  const std::string program = ProgramFolder();
  if (!program.empty()) folders.push_back(program + "/../lib/imagevcl");
  folders.emplace_back(IMAGEVCL_INSTALL_MODULE_DIR);
  return folders;
}

}  // namespace

void LazyModule::Load() {
  const std::string file = std::string("libimagevcl-") + name_ + ".so";
  for (const std::string& folder : Folders()) {
    const std::string path = folder + "/" + file;
    if (access(path.c_str(), R_OK) != 0) continue;
    // Its own symbols stay its own: the module brings copies of what it shares with us.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) {
      error_.clear();
      return;
    }
    const char* why = dlerror();
    error_ = why != nullptr ? why : path + ": cannot be loaded";
  }
  if (error_.empty()) error_ = file + ": not found";
}

void* LazyModule::Entry(const char* symbol) {
  std::call_once(once_, [this] { Load(); });
  return handle_ != nullptr ? dlsym(handle_, symbol) : nullptr;
}

}  // namespace platform
