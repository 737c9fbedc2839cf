#pragma once
// Handles of the program's own pictures, loaded from its compiled-in resources.

#include <cstdint>
#include <string_view>

namespace platform {

class Control;

// 0 when the resource is missing. Icons live as long as the program.
using IconHandle = uintptr_t;
IconHandle LoadIcon(std::string_view name);

}  // namespace platform
