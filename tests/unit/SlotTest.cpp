#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "runtime/Slot.h"

namespace {

// The control holds a delegate and one pointer; the owner, the slot and how to clear it.
static_assert(sizeof(Slot<void(int)>) == 3 * sizeof(void*));
static_assert(sizeof(Binding) == 2 * sizeof(void*));

// A control with one callback, fired as the platform fires them: from a copy.
struct Button {
  Slot<void(int)> OnPress;
  void Press(int value) {
    const Delegate<void(int)> press = OnPress;
    if (press) press(value);
  }
};

// An owner that sets the button's callback and keeps the binding as a member.
struct Owner {
  std::vector<int> seen;
  Binding press;
  void Pressed(int value) { seen.push_back(value); }
  void Attach(Button& button) { button.OnPress.Bind<&Owner::Pressed>(this, press); }
};

TEST(Slot, AnOwnerThatGoesFirstIsCalledNoMore) {
  Button button;
  std::vector<int> seen;
  {
    auto owner = std::make_unique<Owner>();
    owner->Attach(button);
    button.Press(1);
    EXPECT_TRUE(owner->press.Bound());
    seen = owner->seen;
  }
  EXPECT_FALSE(button.OnPress);
  button.Press(2);  // would call the freed owner
  EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(Slot, AControlThatGoesFirstLeavesItsOwnerUnbound) {
  Owner owner;
  auto button = std::make_unique<Button>();
  owner.Attach(*button);
  button.reset();
  EXPECT_FALSE(owner.press.Bound());
  owner.press.Unbind();  // would write into the freed button
}

// Setting a slot again, in any of its ways, leaves the binding before it unbound: its
// going later must not clear what the slot holds now.
TEST(Slot, SettingItAgainUnbindsTheBindingBefore) {
  const struct {
    const char* how;
    void (*set)(Button&, Owner& next);
    bool nextHears;  // the press after the first owner went
  } cases[] = {
      {"another binding", [](Button& b, Owner& next) { next.Attach(b); }, true},
      {"a plain delegate",
       [](Button& b, Owner& next) {
         b.OnPress = Delegate<void(int)>::Bind<&Owner::Pressed>(&next);
       },
       true},
      {"cleared", [](Button& b, Owner&) { b.OnPress = {}; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Button button;
    Owner next;
    {
      Owner first;
      first.Attach(button);
      c.set(button, next);
      EXPECT_FALSE(first.press.Bound());
    }
    button.Press(7);
    EXPECT_EQ(next.seen, c.nextHears ? std::vector<int>{7} : std::vector<int>{});
  }
}

TEST(Slot, ABindingSetsOneSlot) {
  Button a, b;
  Owner owner;
  owner.Attach(a);
  owner.Attach(a);  // the same slot again: still bound
  EXPECT_TRUE(owner.press.Bound());
  b.OnPress.Bind<&Owner::Pressed>(&owner, owner.press);
  EXPECT_FALSE(a.OnPress);
  a.Press(1);
  b.Press(2);
  EXPECT_EQ(owner.seen, std::vector<int>{2});
}

TEST(Slot, AMovedBindingKeepsTheLink) {
  Button button, other;
  Owner owner;
  auto moved = std::make_unique<Binding>();
  button.OnPress.Bind<&Owner::Pressed>(&owner, *moved);
  Binding kept = std::move(*moved);
  moved.reset();  // the moved-from binding is unbound: its going clears nothing
  button.Press(1);
  button.OnPress = {};  // the slot lets go of the binding it points at: the new one
  EXPECT_FALSE(kept.Bound());
  // Moved onto a bound binding: the slot that one had set calls nobody.
  button.OnPress.Bind<&Owner::Pressed>(&owner, kept);
  Binding target;
  other.OnPress.Bind<&Owner::Pressed>(&owner, target);
  target = std::move(kept);
  EXPECT_FALSE(other.OnPress);
  button.Press(2);
  target.Unbind();
  button.Press(3);
  EXPECT_EQ(owner.seen, (std::vector<int>{1, 2}));
}

// A handler that destroys the control, or its own owner, while the control fires.
struct Quitter {
  std::unique_ptr<Button>* button = nullptr;  // when set, the press destroys the button
  std::unique_ptr<Quitter>* self = nullptr;   // otherwise the quitter itself
  int* calls = nullptr;
  Binding press;
  void Pressed(int) {
    ++*calls;
    if (button != nullptr)
      button->reset();
    else
      self->reset();
  }
};

TEST(Slot, AHandlerMayDestroyEitherEnd) {
  for (const bool controlGoes : {true, false}) {
    SCOPED_TRACE(controlGoes ? "the control goes" : "the owner goes");
    int calls = 0;
    auto button = std::make_unique<Button>();
    auto quitter = std::make_unique<Quitter>();
    quitter->calls = &calls;
    if (controlGoes)
      quitter->button = &button;
    else
      quitter->self = &quitter;
    button->OnPress.Bind<&Quitter::Pressed>(quitter.get(), quitter->press);
    button->Press(1);  // from a copy: the call ends normally
    EXPECT_EQ(calls, 1);
    if (controlGoes) {
      EXPECT_FALSE(quitter->press.Bound());
    } else {
      EXPECT_FALSE(button->OnPress);
      button->Press(2);
      EXPECT_EQ(calls, 1);
    }
  }
}

}  // namespace
