#pragma once
// Resources compiled into the executable from a resource list (cmake/Resources.cmake),
// found by numeric type and by name, names matched without regard to letter case.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace res {

enum Type : uint16_t {
  Bitmap = 2,
  Icon = 3,
  GroupIcon = 14,
  Manifest = 24,
  Text = 100,
};

struct Entry {
  uint16_t Type;
  const char* Name;
  const unsigned char* Data;  // followed by one zero byte
  std::size_t Size;
};

struct Table {
  const Entry* Entries;
  std::size_t Count;
};

// The generated resource unit of the executable defines this; without one the
// module has no resources.
Table ModuleResources();

const Entry* Find(uint16_t type, std::string_view name);

}  // namespace res
