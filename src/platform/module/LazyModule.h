#pragma once
// A part of the program kept in a shared object of its own and loaded the first time
// it is needed, so that the libraries it stands on (libcurl with OpenSSL, libheif with
// its video codecs, libjxl) cost the program's start nothing: loading them, their
// relocations and their start-up code were a third of the time to the first window.
//
// A module is looked for in one folder only, ../lib/<multiarch>/imagevcl (the
// platform's library folder; ../lib/imagevcl where it has none) from the folder of the
// running program (as /proc/self/exe names it), installed or in a build tree, which is
// laid out the same way; never in the current folder or the library search path, and
// no folder of the build or of the installation is compiled in. Before it is mapped the
// file is checked whole (ModuleFileCheck.h), and once loaded its interface version must
// be this program's (ModuleInterface.h). A module that is missing or refused is told
// once on stderr, with what the user cannot do without it.

#include <mutex>
#include <string>
#include <utility>

namespace platform {

class LazyModule {
 public:
  // `name`: "http" stands for libimagevcl-http.so; `entry`: the name of the entry point
  // its user calls; `unavailable`: what cannot be done without it, for the message
  // ("http and https addresses cannot be opened").
  LazyModule(std::string name, const char* entry, std::string unavailable)
      : name_(std::move(name)), entry_(entry), unavailable_(std::move(unavailable)) {}
  LazyModule(const LazyModule&) = delete;
  LazyModule& operator=(const LazyModule&) = delete;

  // The address of the entry point; loads the module on the first call, on any thread.
  // Null when the module is missing or refused (what needs it then fails as it would
  // on bad input); the reason has been told on stderr, once.
  void* Entry();

 private:
  void* Load() const;
  void Tell(const std::string& what) const;

  const std::string name_;
  const char* const entry_;
  const std::string unavailable_;
  std::once_flag once_;
  void* address_ = nullptr;
};

}  // namespace platform
