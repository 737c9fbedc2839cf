// The interface version of a module built for a later program than this one.
#include "platform/module/ModuleInterface.h"

extern "C" __attribute__((visibility("default"))) int imagevcl_module_interface() {
  return platform::kModuleInterface + 1;
}
