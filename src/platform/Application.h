#pragma once
// The application object: the main form, the message loop, the application icon,
// idle and activate notifications, the error box for escaped exceptions and the
// orderly end of the process.

#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/Resources.h"
#include "runtime/Slot.h"

namespace platform {

class Control;
class Form;
class ApplicationEvents;

class Application {
 public:
  static Application& Instance();

  // Creates the toolkit's application object unless the program already has one.
  static void Initialize(int& argc, char** argv);

  Form* MainForm() const { return mainForm_; }
  void RegisterForm(Form* form);  // the first form registered becomes the main form
  void UnregisterForm(Form* form);

  void SetIcon(IconHandle icon);
  IconHandle Icon() const { return icon_; }

  // Shows the main form and handles messages until a terminate request.
  void Run();
  void Terminate();
  bool Running() const { return running_; }
  bool Active() const;

  // A close request to the application's own hidden window: it closes the main form.
  void CloseApplicationWindow();

  // The error box of an exception that escaped an element; the loop goes on.
  void ShowException(const std::string& message);

  // The end of a run that returned from the loop: windows and the toolkit go.
  void Shutdown();

  // Ends the process: windows destroyed, exit procedures and finalisation run.
  [[noreturn]] void Halt(int exitCode);

  Size ScreenSize() const;
  // The part of the primary screen left to windows by the desktop's panels.
  Rect WorkArea() const;

  // Owned by their creators; they hear idle and activate notifications while they live.
  void AddEvents(ApplicationEvents* events);
  void RemoveEvents(ApplicationEvents* events);
  void NotifyIdle();
  void NotifyActivate();

 private:
  Application() = default;
  void WatchIdle();  // the toolkit's loop starts telling idle moments
  Form* mainForm_ = nullptr;
  std::vector<Form*> forms_;
  std::vector<ApplicationEvents*> events_;
  IconHandle icon_ = 0;
  bool terminated_ = false;
  bool running_ = false;
};

// Hears the application's notifications for its owner.
class ApplicationEvents {
 public:
  ApplicationEvents();
  ~ApplicationEvents();
  ApplicationEvents(const ApplicationEvents&) = delete;
  ApplicationEvents& operator=(const ApplicationEvents&) = delete;

  Slot<void()> OnIdle;
  Slot<void()> OnActivate;
};

// A modal box with the text, the caption and one OK button, without an icon;
// owner may be null. Texts are UTF-8.
void MessageBox(const std::string& text, const std::string& caption, Control* owner = nullptr);

}  // namespace platform
