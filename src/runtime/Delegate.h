#pragma once
// A bound member function in two machine words: the object and a stub that calls
// the member on it. Nothing is owned and nothing is allocated; copying is free.

#include <utility>

template <typename Signature>
class Delegate;

template <typename R, typename... Args>
class Delegate<R(Args...)> {
 public:
  using Stub = R (*)(void*, Args...);

  constexpr Delegate() = default;
  constexpr Delegate(void* object, Stub stub) : object_(object), stub_(stub) {}

  // Delegate<void()>::Bind<&TFoo::Bar>(foo)
  template <auto Method, typename T>
  static constexpr Delegate Bind(T* object) {
    return Delegate(object, &Call<Method, T>);
  }

  R operator()(Args... args) const { return stub_(object_, std::forward<Args>(args)...); }
  explicit operator bool() const { return stub_ != nullptr; }
  void* Object() const { return object_; }
  Stub Code() const { return stub_; }
  friend bool operator==(const Delegate&, const Delegate&) = default;

  template <auto Method, typename T>
  static R Call(void* object, Args... args) {
    return (static_cast<T*>(object)->*Method)(std::forward<Args>(args)...);
  }

 private:
  void* object_ = nullptr;
  Stub stub_ = nullptr;
};
