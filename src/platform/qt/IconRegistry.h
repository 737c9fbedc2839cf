#pragma once
// Inside the platform layer only: the icons behind icon handles.

#include <QIcon>

#include "platform/Resources.h"

namespace platform {
IconHandle RegisterIcon(const QIcon& icon);  // 0 for a null icon
QIcon IconOf(IconHandle handle);             // a null icon for 0 or an unknown handle
}  // namespace platform
