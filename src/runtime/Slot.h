#pragma once
// A control's callback: a Delegate and the Binding of the owner that set it, which
// clears the callback when that owner goes. Firing is a plain delegate call.
//
//   Image->OnClick.Bind<&TZVImageVCL::ImageClicked>(this, imageClick_);  // the element
//   if (OnClick) OnClick();                                               // the control

#include <cstddef>

#include "runtime/Binding.h"
#include "runtime/Delegate.h"

template <typename Signature>
class Slot;

template <typename R, typename... Args>
class Slot<R(Args...)> : private Binding::Link {
 public:
  using Callback = Delegate<R(Args...)>;

  Slot() = default;

  // Sets the callback until binding goes or is unbound, or the slot is set again.
  void Bind(Callback callback, Binding& binding) {
    Hook(&binding, &Clear);
    callback_ = callback;
  }
  template <auto Method, typename T>
  void Bind(T* object, Binding& binding) {
    Bind(Callback::template Bind<Method>(object), binding);
  }

  // A callback that no binding ends, for a caller that outlives the control.
  Slot& operator=(Callback callback) {
    Hook(nullptr, nullptr);
    callback_ = callback;
    return *this;
  }
  // slot = {} and slot = nullptr clear it.
  Slot& operator=(std::nullptr_t) { return *this = Callback(); }

  explicit operator bool() const { return static_cast<bool>(callback_); }
  R operator()(Args... args) const { return callback_(std::forward<Args>(args)...); }
  // A copy to call from when the call may destroy the control: it does not go with it.
  operator Callback() const { return callback_; }

 private:
  static void Clear(Binding::Link& slot) { static_cast<Slot&>(slot).callback_ = Callback(); }

  Callback callback_;
};
