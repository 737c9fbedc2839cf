#include "runtime/Resources.h"

namespace res {

__attribute__((weak)) Table ModuleResources() {
  return {nullptr, 0};
}

namespace {
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
}  // namespace

const Entry* Find(uint16_t type, std::string_view name) {
  const Table t = ModuleResources();
  for (std::size_t i = 0; i < t.Count; ++i)
    if (t.Entries[i].Type == type && SameName(t.Entries[i].Name, name)) return &t.Entries[i];
  return nullptr;
}

}  // namespace res
