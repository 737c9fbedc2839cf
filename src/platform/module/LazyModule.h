#pragma once
// A part of the program kept in a shared object of its own and loaded the first time
// it is needed, so that the libraries it stands on (libcurl with OpenSSL, libheif with
// its video codecs, libjxl) cost the program's start nothing: loading them, their
// relocations and their start-up code were a third of the time to the first window.
//
// A module is looked for in one folder only, ../lib/imagevcl from the folder of the
// running program (as /proc/self/exe names it), installed or in a build tree, which is
// laid out the same way; never in the current folder or the library search path, and
// no folder of the build or of the installation is compiled in.

#include <mutex>
#include <string>

namespace platform {

class LazyModule {
 public:
  // `name`: "http" stands for libimagevcl-http.so.
  explicit LazyModule(const char* name) : name_(name) {}
  LazyModule(const LazyModule&) = delete;
  LazyModule& operator=(const LazyModule&) = delete;

  // The address of one of the module's entry points; loads the module on the first
  // call, on any thread. Null when the module or the entry point cannot be found (the
  // part is then missing: what needs it fails as it would on bad input).
  void* Entry(const char* symbol);

  // Why the module did not load, for a message; empty while it did.
  const std::string& Error() const { return error_; }

 private:
  void Load();
  const char* const name_;
  std::once_flag once_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace platform
