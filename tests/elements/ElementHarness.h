#pragma once
// A host window and a minimal visual element for the tests of the element base.

#include <memory>

#include "../unit/Receivers.h"
#include "elements/WinVCL.h"
#include "platform/Control.h"
#include "platform/qt/Backend.h"

// An element with a plain windowed control, built as every element builds.
class TProbe : public TWinVCL {
 public:
  using TWinVCL::TWinVCL;
  platform::Align createdAlign = platform::Align::None;  // as the control is made
  void Build() override {
    Control = new platform::WinControl(ParentControl);
    Control->SetAlign(createdAlign);
    Control->SetName(Name);
    Placement->Tag = Control;
    Handle = Control->Handle();
    BuildBase();
  }
};

// A parent control 400 x 300 and its placement record.
struct Host {
  std::unique_ptr<platform::WinControl> window = std::make_unique<platform::WinControl>(nullptr);
  platform::PlacementRecord record{nullptr, window.get()};
  Host() { window->SetBounds(0, 0, 400, 300); }
};

inline void CommonSettings(TWinVCL& e) {
  e.Visible = true;
  e.Enabled = true;
  e.Width = 100;
  e.Height = 50;
  e.Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
}
