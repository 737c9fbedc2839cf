#pragma once
// A form's main menu. It has no items here and shows no bar.

#include <string>

namespace platform {

class Form;

class MainMenu {
 public:
  explicit MainMenu(Form* owner) : owner_(owner) {}
  void SetName(const std::string& name) { name_ = name; }
  const std::string& Name() const { return name_; }
  void SetAutoMerge(bool on) { autoMerge_ = on; }
  bool AutoMerge() const { return autoMerge_; }
  Form* Owner() const { return owner_; }

 private:
  Form* owner_;
  std::string name_;
  bool autoMerge_ = false;
};

}  // namespace platform
