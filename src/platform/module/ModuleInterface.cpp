// Built into every module (imagevcl_module_library): the interface it was built against.
#include "platform/module/ModuleInterface.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int imagevcl_module_interface() {
  return platform::kModuleInterface;
}

static_assert(std::is_same_v<decltype(imagevcl_module_interface), platform::ModuleInterfaceEntry>);
