#pragma once
// Inside the platform layer only: faces drawn to the metrics of the Windows faces the
// window scheme names (MS Sans Serif), loaded for this application from where Debian's
// packages put them without registering them with fontconfig (fonts-wine). Where none
// is installed, the font configuration's own match for the name stands in.

#include <QStringList>

namespace platform {

// Once, after the toolkit's application exists. The Windows names that now have their
// face.
QStringList LoadWindowsFaces();

}  // namespace platform
