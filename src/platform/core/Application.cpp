// The application's rules: its forms and which is the main one, and who hears its
// idle and activate notifications. The toolkit's loop is the backend's
// (qt/Application.cpp).

#include "platform/Application.h"

#include <algorithm>

#include "platform/Form.h"
#include "platform/core/Guarded.h"

namespace platform {

Application& Application::Instance() {
  static Application app;
  return app;
}

void Application::RegisterForm(Form* form) {
  forms_.push_back(form);
  if (mainForm_ == nullptr) mainForm_ = form;
}

void Application::UnregisterForm(Form* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (mainForm_ == form) mainForm_ = nullptr;
}

void Application::CloseApplicationWindow() {
  if (mainForm_) mainForm_->Close();
}

void Application::AddEvents(ApplicationEvents* e) {
  WatchIdle();
  events_.push_back(e);
}

void Application::RemoveEvents(ApplicationEvents* e) {
  events_.erase(std::remove(events_.begin(), events_.end(), e), events_.end());
}

void Application::NotifyIdle() {
  const auto listeners = events_;
  for (ApplicationEvents* e : listeners)
    if (std::find(events_.begin(), events_.end(), e) != events_.end() && e->OnIdle)
      Guarded([&] { e->OnIdle(); });
}

void Application::NotifyActivate() {
  const auto listeners = events_;
  for (ApplicationEvents* e : listeners)
    if (std::find(events_.begin(), events_.end(), e) != events_.end() && e->OnActivate)
      Guarded([&] { e->OnActivate(); });
}

ApplicationEvents::ApplicationEvents() {
  Application::Instance().AddEvents(this);
}
ApplicationEvents::~ApplicationEvents() {
  Application::Instance().RemoveEvents(this);
}

}  // namespace platform
