#include "platform/qt/IconRegistry.h"

#include <vector>

namespace platform {

namespace {
std::vector<QIcon>& Icons() {
  static std::vector<QIcon> icons;
  return icons;
}
}  // namespace

IconHandle RegisterIcon(const QIcon& icon) {
  if (icon.isNull()) return 0;
  Icons().push_back(icon);
  return Icons().size();  // handles count from 1
}

QIcon IconOf(IconHandle handle) {
  if (handle == 0 || handle > Icons().size()) return QIcon();
  return Icons()[handle - 1];
}

}  // namespace platform
