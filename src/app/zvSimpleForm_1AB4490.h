#pragma once
// The scheme of the main window: creates its elements, gives them their settings,
// builds them and links them. It has no logic of its own.

#include <memory>

#include "elements/zvImageVCL.h"
#include "elements/zvSimpleForm.h"

class TClassSimpleForm_1AB4490 {
 public:
  TClassSimpleForm_1AB4490();
  ~TClassSimpleForm_1AB4490();
  TClassSimpleForm_1AB4490(const TClassSimpleForm_1AB4490&) = delete;
  TClassSimpleForm_1AB4490& operator=(const TClassSimpleForm_1AB4490&) = delete;

  // The elements, in the order of their creation.
  std::unique_ptr<TZVSimpleForm> FormElement;
  std::unique_ptr<TZVImageVCL> ImageView;

 private:
  void BuildPictureArea();
};

// The program's one scheme; its constructor stores itself here first.
extern TClassSimpleForm_1AB4490* ClassSimpleForm_1AB4490;
