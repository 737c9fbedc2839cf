#pragma once
// A top-level window of the application. Width and Height are the outer size: a
// fixed frame (3 pixels left, right and bottom, 26 at the top, where the window
// manager's decorations stand) and the border width inside it surround the client area.

#include <memory>
#include <string>
#include <vector>

#include "platform/Control.h"
#include "platform/MainMenu.h"

namespace platform {

class FormWindow;

enum class BorderStyle : uint8_t { None = 0, Single, Sizeable, Dialog, ToolWindow, SizeToolWin };

class Form : public Control {
 public:
  Form();  // the first form made becomes the application's main form
  ~Form() override;

  static constexpr int kFrameSide = 3;
  static constexpr int kFrameTop = 26;

  void SetBorderStyle(BorderStyle style);
  BorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderWidth(int width);
  int BorderWidth() const { return borderWidth_; }
  void SetCaption(const std::string& caption);
  std::string Caption() const;
  // The menu is owned by the form.
  MainMenu* CreateMainMenu();
  MainMenu* GetMainMenu() const { return menu_.get(); }
  Size ClientSize() const override;

  // The close notification, run whenever the form closes.
  Slot<void()> OnClose;
  // Run once, when the window first stands painted on the screen.
  Slot<void()> OnShown;

  // Files, folders and addresses dropped anywhere on the window, or on the clipboard
  // at Ctrl+V, come to the window procedure as WM_DROPFILES and WM_PASTE (held while a
  // download waits). The window accepts a drop only of such names.
  void SetTakesNames(bool on);
  bool TakesNames() const;
  // Closes the form as a close request from outside does.
  void Close();

 protected:
  void ApplyGeometry(const Rect& r) override;
  // A form appears only once the message loop runs: no window flashes while built.
  void ApplyVisible(bool on) override;
  void WindowResized() override;

 private:
  friend class FormWindow;
  Size Frame() const;  // the frame's total width and height
  void Closing();      // the platform's close: notification, then the window goes
  void HideWindow();
  void TookGeometry();  // the window manager moved or sized the window
  void Shown();
  void NamesHanded(uint32_t message, const std::vector<std::string>& names);

  // The toolkit window while it stands; it clears this as it goes, so a form that
  // goes after it (deleted with it) does not reach back into it.
  FormWindow* formWindow_ = nullptr;
  BorderStyle borderStyle_ = BorderStyle::Sizeable;
  int borderWidth_ = 0;
  std::unique_ptr<MainMenu> menu_;
  bool closing_ = false;
};

}  // namespace platform
