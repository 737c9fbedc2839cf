// The form's rules: the frame it models around its client area, and what a close
// does. Its window, placed and decorated by the window manager, is the backend's
// (qt/Form.cpp).

#include "platform/Form.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/core/Guarded.h"

namespace platform {

MainMenu* Form::CreateMainMenu() {
  menu_ = std::make_unique<MainMenu>(this);
  return menu_.get();
}

Size Form::Frame() const {
  if (borderStyle_ == BorderStyle::None) return {0, 0};
  return {2 * kFrameSide, kFrameTop + kFrameSide};
}

Size Form::ClientSize() const {
  const Size f = Frame();
  return {std::max(0, Width() - f.width - 2 * borderWidth_),
          std::max(0, Height() - f.height - 2 * borderWidth_)};
}

void Form::SetBorderWidth(int width) {
  borderWidth_ = std::max(0, width);
  ApplyGeometry(Bounds());
  ArrangeChildren();
}

void Form::Shown() {
  if (OnShown) Guarded([this] { OnShown(); });
}

void Form::NamesHanded(uint32_t message, const std::vector<std::string>& names) {
  SendMessage(this, message, 0, reinterpret_cast<intptr_t>(&names));
}

void Form::Close() {
  Closing();
}

void Form::Closing() {
  if (OnClose) Guarded([this] { OnClose(); });
  if (!IsAlive(this)) return;
  HideWindow();
  if (Application::Instance().MainForm() == this) Application::Instance().Terminate();
}

}  // namespace platform
