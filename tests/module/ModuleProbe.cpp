// module_probe NAME [ENTRY]: asks for the entry point (imagevcl_probe_answer unless
// named) of libimagevcl-NAME.so twice, as the program's users of modules do, and prints
// each time what the probe modules' entry answers, "found" for another entry, or
// "unavailable".
#include <cstdio>
#include <cstring>

#include "platform/module/LazyModule.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s NAME [ENTRY]\n", argv[0]);
    return 2;
  }
  const char* entry = argc > 2 ? argv[2] : "imagevcl_probe_answer";
  platform::LazyModule module(argv[1], entry, "the probe cannot answer");
  for (int i = 0; i < 2; ++i) {
    void* address = module.Entry();
    if (address == nullptr)
      std::puts("unavailable");
    else if (std::strcmp(entry, "imagevcl_probe_answer") == 0)
      std::puts(reinterpret_cast<const char* (*)()>(address)());
    else
      std::puts("found");
  }
  return 0;
}
