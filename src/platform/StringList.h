#pragma once
// A list of names, each with an object, found regardless of letter case. Entries
// are only ever added.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class StringList {
 public:
  void AddObject(const std::string& name, void* object) { items_.push_back({name, object}); }
  // The first entry of that name in any letter case, or -1.
  int IndexOf(std::string_view name) const;
  void* Objects(int index) const { return items_[static_cast<size_t>(index)].object; }
  const std::string& Strings(int index) const { return items_[static_cast<size_t>(index)].name; }
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  struct Item {
    std::string name;
    void* object;
  };
  std::vector<Item> items_;
};

}  // namespace platform
