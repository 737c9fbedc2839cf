#pragma once
// The owner's end of a callback it set on a control's Slot. The control's end points
// back at it, and destroying either end unhooks the other: whichever of the owner and
// the control goes first, the one left holds no pointer to it. Nothing is allocated.

#include <utility>

class Binding {
 public:
  Binding() = default;
  ~Binding() { Unbind(); }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;
  // A moved binding keeps its link: the slot then points at the new one.
  Binding(Binding&& other) noexcept { TakeOver(other); }
  Binding& operator=(Binding&& other) noexcept {
    if (this != &other) {
      Unbind();
      TakeOver(other);
    }
    return *this;
  }

  // Whether a slot still calls through this binding: false once the slot was set
  // again, cleared or destroyed.
  bool Bound() const { return slot_ != nullptr; }
  // Clears the slot: the control calls nobody.
  void Unbind() {
    if (slot_ == nullptr) return;
    Link* slot = std::exchange(slot_, nullptr);
    slot->binding_ = nullptr;
    clear_(*slot);
  }

  // What a slot of any signature keeps of the binding that set it.
  class Link {
   protected:
    Link() = default;
    ~Link() { Hook(nullptr, nullptr); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Makes binding the one that set this slot (none: nullptr), leaving the one before
    // unbound. clear empties the slot's callback when the binding goes first.
    void Hook(Binding* binding, void (*clear)(Link&)) {
      if (binding_ != nullptr) binding_->slot_ = nullptr;
      binding_ = nullptr;
      if (binding == nullptr) return;
      binding->Unbind();  // a binding sets one slot: the one it set before calls nobody
      binding->slot_ = this;
      binding->clear_ = clear;
      binding_ = binding;
    }

   private:
    friend class Binding;
    Binding* binding_ = nullptr;
  };

 private:
  void TakeOver(Binding& other) {
    slot_ = std::exchange(other.slot_, nullptr);
    clear_ = other.clear_;
    if (slot_ != nullptr) slot_->binding_ = this;
  }

  Link* slot_ = nullptr;
  // Empties the slot's callback, knowing the signature the slot was made for.
  void (*clear_)(Link&) = nullptr;
};
