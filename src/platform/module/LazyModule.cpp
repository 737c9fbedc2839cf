#include "platform/module/LazyModule.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/module/ModuleFileCheck.h"
#include "platform/module/ModuleInterface.h"
#include "platform/module/ProgramFolder.h"

namespace platform {

namespace {

// The modules' folder below the prefix, lib/<multiarch>/imagevcl or lib/imagevcl.
constexpr char kModuleDir[] = IMAGEVCL_MODULE_DIR;

// kModuleDir from the running program's folder's parent, as an absolute path; empty
// when the program's own file cannot be told. /proc/self/exe has no symbolic link and
// no "." or ".." left in it, so its folder's parent is found by cutting at a slash.
std::string ModuleFolder() {
  std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  folder.erase(std::max<size_t>(folder.rfind('/'), 1));
  if (folder == "/") folder.clear();
  return folder + "/" + kModuleDir;
}

}  // namespace

void* LazyModule::Entry() {
  std::call_once(once_, [this] { address_ = Load(); });
  return address_;
}

void LazyModule::Tell(const std::string& what) const {
  // One write, so that a line from another thread cannot cut into it.
  const std::string line = "imagevcl: " + what + "; " + unavailable_ + "\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

void* LazyModule::Load() const {
  const std::string file = "libimagevcl-" + name_ + ".so";
  const std::string folder = ModuleFolder();
  if (folder.empty()) {
    Tell(file + " not found: the program's own folder cannot be told");
    return nullptr;
  }
  const std::string path = folder + "/" + file;

  // Not blocking: a pipe in the module's place must not hang the program.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      Tell(file + " not found in " + folder);
    else
      Tell(path + " cannot be opened (" + std::strerror(errno) + ")");
    return nullptr;
  }
  const std::string fault = ModuleFileFault(fd);
  close(fd);
  if (!fault.empty()) {
    Tell(path + " " + fault);
    return nullptr;
  }

  // Opened again by its own name, not through /proc/self/fd of the descriptor just
  // checked: that name would stand for the module in the debugger and in the
  // sanitizers' reports, where it means nothing once the descriptor is closed. What
  // could change the file in between either puts a whole file in its place (an install
  // renames a new one over it) or has write access to the module folder, which could
  // as well plant any module there.
  // Its own symbols stay its own: the module brings copies of what it shares with us.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    Tell(why != nullptr ? std::string(why) : path + " cannot be loaded");
    return nullptr;
  }
  const std::string needs = ", this program needs " + std::to_string(kModuleInterface);
  auto* version = reinterpret_cast<ModuleInterfaceEntry*>(dlsym(handle, kModuleInterfaceEntry));
  if (version == nullptr) {
    Tell(path + ": no interface version" + needs);
    dlclose(handle);
    return nullptr;
  }
  if (const int built = version(); built != kModuleInterface) {
    Tell(path + ": interface version " + std::to_string(built) + needs);
    dlclose(handle);
    return nullptr;
  }
  void* address = dlsym(handle, entry_);
  if (address == nullptr) {
    Tell(path + ": no entry point " + entry_);
    dlclose(handle);
    return nullptr;
  }
  return address;  // the module stays loaded for the rest of the process
}

}  // namespace platform
