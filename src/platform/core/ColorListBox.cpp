// The colour list's rows and what they stand for. The list that shows them is the
// backend's (qt/ColorListBox.cpp).

#include "platform/ColorListBox.h"

#include <iterator>

#include "platform/core/Guarded.h"
#include "platform/core/NamedColors.h"

namespace platform {

namespace {

constexpr uint32_t System(uint32_t index) {
  return 0xFF000000u + index;
}

constexpr NamedColor kColors[] = {
    // standard
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    // extended
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    // system
    {"clActiveBorder", System(10)},
    {"clActiveCaption", System(2)},
    {"clAppWorkSpace", System(12)},
    {"clBackground", System(1)},
    {"clBtnFace", System(15)},
    {"clBtnHighlight", System(20)},
    {"clBtnShadow", System(16)},
    {"clBtnText", System(18)},
    {"clCaptionText", System(9)},
    {"clGradientActiveCaption", System(27)},
    {"clGradientInactiveCaption", System(28)},
    {"clGrayText", System(17)},
    {"clHighlight", System(13)},
    {"clHighlightText", System(14)},
    {"clHotLight", System(26)},
    {"clInactiveBorder", System(11)},
    {"clInactiveCaption", System(3)},
    {"clInactiveCaptionText", System(19)},
    {"clInfoBk", System(24)},
    {"clInfoText", System(23)},
    {"clMenu", System(4)},
    {"clMenuBar", System(30)},
    {"clMenuHighlight", System(29)},
    {"clMenuText", System(7)},
    {"clScrollBar", System(0)},
    {"cl3DDkShadow", System(21)},
    {"cl3DLight", System(22)},
    {"clWindow", System(5)},
    {"clWindowFrame", System(6)},
    {"clWindowText", System(8)},
};

bool InList(int index) {
  return index >= 0 && index < static_cast<int>(std::size(kColors));
}

}  // namespace

std::span<const NamedColor> NamedColors() {
  return kColors;
}

uint32_t ColorListBox::ColorValue(int index) const {
  return InList(index) ? kColors[static_cast<size_t>(index)].value : 0;
}

std::string ColorListBox::ColorName(int index) const {
  return InList(index) ? kColors[static_cast<size_t>(index)].name : std::string();
}

void ColorListBox::UserChanged() {
  // The handler may destroy this control.
  const Delegate<void()> click = OnClick;
  if (click) Guarded([&] { click(); });
}

}  // namespace platform
