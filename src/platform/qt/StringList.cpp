#include "platform/StringList.h"

#include <QString>

namespace platform {

int StringList::IndexOf(std::string_view name) const {
  // Letter case is compared as the desktop compares it, beyond ASCII too.
  const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  for (size_t i = 0; i < items_.size(); ++i)
    if (QString::compare(QString::fromStdString(items_[i].name), wanted, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

}  // namespace platform
