#include "platform/qt/KeyCodes.h"

#include <linux/input-event-codes.h>

#include <QKeyEvent>
#include <array>

namespace platform {

namespace {

// XKB key codes are the kernel's key codes plus 8.
constexpr uint32_t kXkbOffset = 8;

struct Position {
  uint16_t key;  // KEY_... of the kernel
  uint8_t vk;
};

// Where each key sits on a PC keyboard, and the virtual key a US layout gives it.
// The keypad's digits and point stand here as with Num Lock on.
constexpr Position kPositions[] = {
    {KEY_ESC, 0x1B},      {KEY_1, '1'},           {KEY_2, '2'},           {KEY_3, '3'},
    {KEY_4, '4'},         {KEY_5, '5'},           {KEY_6, '6'},           {KEY_7, '7'},
    {KEY_8, '8'},         {KEY_9, '9'},           {KEY_0, '0'},           {KEY_MINUS, 0xBD},
    {KEY_EQUAL, 0xBB},    {KEY_BACKSPACE, 0x08},  {KEY_TAB, 0x09},        {KEY_Q, 'Q'},
    {KEY_W, 'W'},         {KEY_E, 'E'},           {KEY_R, 'R'},           {KEY_T, 'T'},
    {KEY_Y, 'Y'},         {KEY_U, 'U'},           {KEY_I, 'I'},           {KEY_O, 'O'},
    {KEY_P, 'P'},         {KEY_LEFTBRACE, 0xDB},  {KEY_RIGHTBRACE, 0xDD}, {KEY_ENTER, 0x0D},
    {KEY_LEFTCTRL, 0x11}, {KEY_A, 'A'},           {KEY_S, 'S'},           {KEY_D, 'D'},
    {KEY_F, 'F'},         {KEY_G, 'G'},           {KEY_H, 'H'},           {KEY_J, 'J'},
    {KEY_K, 'K'},         {KEY_L, 'L'},           {KEY_SEMICOLON, 0xBA},  {KEY_APOSTROPHE, 0xDE},
    {KEY_GRAVE, 0xC0},    {KEY_LEFTSHIFT, 0x10},  {KEY_BACKSLASH, 0xDC},  {KEY_Z, 'Z'},
    {KEY_X, 'X'},         {KEY_C, 'C'},           {KEY_V, 'V'},           {KEY_B, 'B'},
    {KEY_N, 'N'},         {KEY_M, 'M'},           {KEY_COMMA, 0xBC},      {KEY_DOT, 0xBE},
    {KEY_SLASH, 0xBF},    {KEY_RIGHTSHIFT, 0x10}, {KEY_KPASTERISK, 0x6A}, {KEY_LEFTALT, 0x12},
    {KEY_SPACE, 0x20},    {KEY_CAPSLOCK, 0x14},   {KEY_F1, 0x70},         {KEY_F2, 0x71},
    {KEY_F3, 0x72},       {KEY_F4, 0x73},         {KEY_F5, 0x74},         {KEY_F6, 0x75},
    {KEY_F7, 0x76},       {KEY_F8, 0x77},         {KEY_F9, 0x78},         {KEY_F10, 0x79},
    {KEY_NUMLOCK, 0x90},  {KEY_SCROLLLOCK, 0x91}, {KEY_KP7, 0x67},        {KEY_KP8, 0x68},
    {KEY_KP9, 0x69},      {KEY_KPMINUS, 0x6D},    {KEY_KP4, 0x64},        {KEY_KP5, 0x65},
    {KEY_KP6, 0x66},      {KEY_KPPLUS, 0x6B},     {KEY_KP1, 0x61},        {KEY_KP2, 0x62},
    {KEY_KP3, 0x63},      {KEY_KP0, 0x60},        {KEY_KPDOT, 0x6E},      {KEY_102ND, 0xE2},
    {KEY_F11, 0x7A},      {KEY_F12, 0x7B},        {KEY_KPENTER, 0x0D},    {KEY_RIGHTCTRL, 0x11},
    {KEY_KPSLASH, 0x6F},  {KEY_SYSRQ, 0x2C},      {KEY_RIGHTALT, 0x12},   {KEY_HOME, 0x24},
    {KEY_UP, 0x26},       {KEY_PAGEUP, 0x21},     {KEY_LEFT, 0x25},       {KEY_RIGHT, 0x27},
    {KEY_END, 0x23},      {KEY_DOWN, 0x28},       {KEY_PAGEDOWN, 0x22},   {KEY_INSERT, 0x2D},
    {KEY_DELETE, 0x2E},   {KEY_PAUSE, 0x13},      {KEY_LEFTMETA, 0x5B},   {KEY_RIGHTMETA, 0x5C},
    {KEY_COMPOSE, 0x5D},  {KEY_F13, 0x7C},        {KEY_F14, 0x7D},        {KEY_F15, 0x7E},
    {KEY_F16, 0x7F},      {KEY_F17, 0x80},        {KEY_F18, 0x81},        {KEY_F19, 0x82},
    {KEY_F20, 0x83},      {KEY_F21, 0x84},        {KEY_F22, 0x85},        {KEY_F23, 0x86},
    {KEY_F24, 0x87},
};

constexpr auto kByPosition = [] {
  std::array<uint8_t, 256> table{};
  for (const Position& p : kPositions) table[p.key] = p.vk;
  return table;
}();

// The keypad keys whose meaning Num Lock changes: their symbol tells which is meant.
bool NumLockDecides(uint32_t key) {
  return (key >= KEY_KP7 && key <= KEY_KPDOT && key != KEY_KPMINUS && key != KEY_KPPLUS);
}

// X key symbols of the keypad.
uint32_t VirtualKeyOfKeypadSymbol(uint32_t keysym) {
  if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return 0x60 + (keysym - 0xFFB0);  // KP_0..KP_9
  switch (keysym) {
    case 0xFFAE:  // KP_Decimal
    case 0xFFAC:  // KP_Separator
      return 0x6E;
    case 0xFF95:  // KP_Home
      return 0x24;
    case 0xFF96:  // KP_Left
      return 0x25;
    case 0xFF97:  // KP_Up
      return 0x26;
    case 0xFF98:  // KP_Right
      return 0x27;
    case 0xFF99:  // KP_Down
      return 0x28;
    case 0xFF9A:  // KP_Prior
      return 0x21;
    case 0xFF9B:  // KP_Next
      return 0x22;
    case 0xFF9C:  // KP_End
      return 0x23;
    case 0xFF9D:  // KP_Begin: the 5 without Num Lock
      return 0x0C;
    case 0xFF9E:  // KP_Insert
      return 0x2D;
    case 0xFF9F:  // KP_Delete
      return 0x2E;
    default:
      return 0;
  }
}

// The keys typed with Shift on a US layout, by the key they are on.
uint32_t VirtualKeyOfShiftedSymbol(int k) {
  switch (k) {
    case Qt::Key_Exclam:
      return '1';
    case Qt::Key_At:
      return '2';
    case Qt::Key_NumberSign:
      return '3';
    case Qt::Key_Dollar:
      return '4';
    case Qt::Key_Percent:
      return '5';
    case Qt::Key_AsciiCircum:
      return '6';
    case Qt::Key_Ampersand:
      return '7';
    case Qt::Key_Asterisk:
      return '8';
    case Qt::Key_ParenLeft:
      return '9';
    case Qt::Key_ParenRight:
      return '0';
    case Qt::Key_Underscore:
      return 0xBD;
    case Qt::Key_Plus:
      return 0xBB;
    case Qt::Key_BraceLeft:
      return 0xDB;
    case Qt::Key_BraceRight:
      return 0xDD;
    case Qt::Key_Bar:
      return 0xDC;
    case Qt::Key_Colon:
      return 0xBA;
    case Qt::Key_QuoteDbl:
      return 0xDE;
    case Qt::Key_Less:
      return 0xBC;
    case Qt::Key_Greater:
      return 0xBE;
    case Qt::Key_Question:
      return 0xBF;
    case Qt::Key_AsciiTilde:
      return 0xC0;
    default:
      return 0;
  }
}

uint32_t VirtualKeyOfKeypadQtKey(int k) {
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return 0x60u + static_cast<uint32_t>(k - Qt::Key_0);
  switch (k) {
    case Qt::Key_Asterisk:
      return 0x6A;
    case Qt::Key_Plus:
      return 0x6B;
    case Qt::Key_Minus:
      return 0x6D;
    case Qt::Key_Period:
    case Qt::Key_Comma:
      return 0x6E;
    case Qt::Key_Slash:
      return 0x6F;
    default:
      return 0;  // the moves, Enter and Clear are the same as off the keypad
  }
}

// The toolkit's key alone, read on a US layout: Qt::Key_Exclam is the 1 key.
uint32_t VirtualKeyOfQtKey(int k, bool keypad) {
  if (keypad)
    if (const uint32_t vk = VirtualKeyOfKeypadQtKey(k)) return vk;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<uint32_t>(k);  // 0x41..0x5A
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<uint32_t>(k);  // 0x30..0x39
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70u + static_cast<uint32_t>(k - Qt::Key_F1);
  if (const uint32_t vk = VirtualKeyOfShiftedSymbol(k)) return vk;
  switch (k) {
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return 0x09;
    case Qt::Key_Clear:
      return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x0D;
    case Qt::Key_Shift:
      return 0x10;
    case Qt::Key_Control:
      return 0x11;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
      return 0x12;
    case Qt::Key_Pause:
      return 0x13;
    case Qt::Key_CapsLock:
      return 0x14;
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Print:
    case Qt::Key_SysReq:
      return 0x2C;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return 0x2E;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
      return 0x5B;
    case Qt::Key_Super_R:
      return 0x5C;
    case Qt::Key_Menu:
      return 0x5D;
    case Qt::Key_NumLock:
      return 0x90;
    case Qt::Key_ScrollLock:
      return 0x91;
    case Qt::Key_Semicolon:
      return 0xBA;
    case Qt::Key_Equal:
      return 0xBB;
    case Qt::Key_Comma:
      return 0xBC;
    case Qt::Key_Minus:
      return 0xBD;
    case Qt::Key_Period:
      return 0xBE;
    case Qt::Key_Slash:
      return 0xBF;
    case Qt::Key_QuoteLeft:
      return 0xC0;
    case Qt::Key_BracketLeft:
      return 0xDB;
    case Qt::Key_Backslash:
      return 0xDC;
    case Qt::Key_BracketRight:
      return 0xDD;
    case Qt::Key_Apostrophe:
      return 0xDE;
    default:
      return 0;
  }
}

}  // namespace

uint32_t VirtualKeyOf(const QKeyEvent& event) {
  const uint32_t code = event.nativeScanCode();
  if (code >= kXkbOffset && code - kXkbOffset < kByPosition.size()) {
    const uint32_t key = code - kXkbOffset;
    if (NumLockDecides(key))
      if (const uint32_t vk = VirtualKeyOfKeypadSymbol(event.nativeVirtualKey())) return vk;
    if (kByPosition[key] != 0) return kByPosition[key];
  }
  return VirtualKeyOfQtKey(event.key(), event.modifiers() & Qt::KeypadModifier);
}

}  // namespace platform
