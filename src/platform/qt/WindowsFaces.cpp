#include "platform/qt/WindowsFaces.h"

#include <unistd.h>
#include <QFont>
#include <QFontDatabase>
#include <QString>

namespace platform {

namespace {

struct Face {
  const char* family;  // as the scheme names it
  const char* file;    // a face with its metrics
};

// Wine's MS Sans Serif has the Windows face's bitmap strikes (13, 16 and 20 pixels):
// 8 points on a 96-dpi screen draws the scheme's texts at the widths its controls
// were laid out for.
constexpr Face kFaces[] = {
    {"MS Sans Serif", "/usr/share/wine/fonts/ms_sans_serif.ttf"},
};

}  // namespace

QStringList LoadWindowsFaces() {
  QStringList loaded;
  for (const Face& face : kFaces) {
    // Asked first without the toolkit: a missing file costs no look at the fonts.
    if (access(face.file, R_OK) != 0) continue;
    const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(face.file));
    if (id < 0) continue;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) continue;
    const QString wanted = QString::fromUtf8(face.family);
    if (!families.contains(wanted)) QFont::insertSubstitution(wanted, families.front());
    loaded.append(wanted);
  }
  return loaded;
}

}  // namespace platform
