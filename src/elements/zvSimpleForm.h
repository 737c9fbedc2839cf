#pragma once
// The element of the main window: it builds the form, is the parent of every other
// visual element, runs the message loop and ends the program when the window closes.

#include <memory>

#include "elements/WinVCL.h"
#include "platform/Application.h"
#include "platform/Form.h"

class TZVSimpleForm : public TWinVCL {
 public:
  explicit TZVSimpleForm(platform::PlacementRecord* parentRecord);

  // ---- settings, besides the common ones
  TText Caption;
  platform::IconHandle Icon = 0;
  uint8_t BorderStyle =
      0;  // 0 none, 1 single, 2 sizeable, 3 dialog, 4 tool window, 5 sizeable tool
  int32_t BorderWidth = 0;
  uint32_t FormColor = 0;
  bool AcceptFiles = false;  // the window takes dropped and pasted pictures' names

  // ---- pins
  TEventLink onCreate;    // the first idle moment while the application is active
  TEventLink onActivate;  // every activation of the application
  TEventLink onClose;     // the window closes, before the network goes silent
  TEventLink SkipClose;   // read on close: non-zero returns at once
  TEventLink onShow;      // once, when the window first stands on the screen
  // With AcceptFiles: the names of files, folders or addresses dropped on the window,
  // or on the clipboard at Ctrl+V, each whole, as a chain of texts.
  TEventLink onDropFiles;
  TEventLink onPaste;

  void Build() override;
  void MessageHook(platform::TMessage& message) override;
  // Switches the network on, runs the deferred initialisation, runs the message loop.
  void Start();

  // ---- state
  platform::Form* Form = nullptr;  // owned by the application
  bool Shown = false;

  // Closes seen by all form elements of the process.
  static int CloseCounter;

 private:
  void FirstIdle();
  void Activated();
  void Closing();
  void ShownOnScreen();
  std::unique_ptr<platform::ApplicationEvents> appEvents_;
  Binding idle_, activate_;  // appEvents_'s OnIdle and OnActivate
  Binding close_, shown_;    // the form's OnClose and OnShown
};
