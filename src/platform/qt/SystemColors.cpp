// The system colours on Qt: the desktop palette's roles standing for them, and
// colour values to and from the toolkit's colours.

#include "platform/SystemColors.h"

#include <QApplication>
#include <QPalette>

#include "platform/qt/QtColors.h"

namespace platform {

namespace {
// The Windows system colour indices, mapped to the roles of the desktop's palette.
QColor PaletteColor(int index) {
  const QPalette p = QApplication::palette();
  switch (index) {
    case 0:
      return p.color(QPalette::Button);  // scroll bar
    case 1:
      return p.color(QPalette::Dark);  // desktop
    case 2:
      return p.color(QPalette::Highlight);  // active caption
    case 3:
      return p.color(QPalette::Mid);  // inactive caption
    case 4:
      return p.color(QPalette::Window);  // menu
    case 5:
      return p.color(QPalette::Base);  // window
    case 6:
      return p.color(QPalette::Shadow);  // window frame
    case 7:
      return p.color(QPalette::WindowText);  // menu text
    case 8:
      return p.color(QPalette::Text);  // window text
    case 9:
      return p.color(QPalette::HighlightedText);  // caption text
    case 10:
      return p.color(QPalette::Window);  // active border
    case 11:
      return p.color(QPalette::Window);  // inactive border
    case 12:
      return p.color(QPalette::Mid);  // application workspace
    case 13:
      return p.color(QPalette::Highlight);  // highlight
    case 14:
      return p.color(QPalette::HighlightedText);  // highlight text
    case 15:
      return p.color(QPalette::Button);  // button face
    case 16:
      return p.color(QPalette::Dark);  // button shadow
    case 17:
      return p.color(QPalette::Disabled, QPalette::Text);  // grey text
    case 18:
      return p.color(QPalette::ButtonText);  // button text
    case 19:
      return p.color(QPalette::Disabled, QPalette::WindowText);  // inactive caption text
    case 20:
      return p.color(QPalette::Light);  // button highlight
    case 21:
      return p.color(QPalette::Shadow);  // 3D dark shadow
    case 22:
      return p.color(QPalette::Midlight);  // 3D light
    case 23:
      return p.color(QPalette::ToolTipText);  // info text
    case 24:
      return p.color(QPalette::ToolTipBase);  // info background
    case 26:
      return p.color(QPalette::Link);  // hot light
    case 27:
      return p.color(QPalette::Highlight).lighter(140);  // gradient active caption
    case 28:
      return p.color(QPalette::Mid).lighter(130);  // gradient inactive caption
    case 29:
      return p.color(QPalette::Highlight);  // menu highlight
    case 30:
      return p.color(QPalette::Window);  // menu bar
    default:
      return QColor(0, 0, 0);
  }
}
}  // namespace

uint32_t SystemColorRGB(int index) {
  return FromQColor(PaletteColor(index & 0xFF));
}

QColor ToQColor(uint32_t color) {
  const uint32_t rgb = ColorToRGB(color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

uint32_t FromQColor(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

}  // namespace platform
