#pragma once
// The scheme of the main window: creates its elements, gives them their settings,
// builds them and links them. It has no logic of its own.

#include <memory>
#include <vector>

#include "elements/zvColorListBoxVCL.h"
#include "elements/zvFormatStr.h"
#include "elements/zvHub.h"
#include "elements/zvImageVCL.h"
#include "elements/zvLabelVCL.h"
#include "elements/zvListBoxVCL.h"
#include "elements/zvOpener.h"
#include "elements/zvSimpleForm.h"
#include "elements/zvTrackBarVCL.h"

class TClassSimpleForm_1AB4490 {
 public:
  // pictures: the names the program was started with; opened once the window is on
  // the screen.
  explicit TClassSimpleForm_1AB4490(const std::vector<TText>& pictures = {});
  ~TClassSimpleForm_1AB4490();
  TClassSimpleForm_1AB4490(const TClassSimpleForm_1AB4490&) = delete;
  TClassSimpleForm_1AB4490& operator=(const TClassSimpleForm_1AB4490&) = delete;

  // The elements, in the order of their creation.
  std::unique_ptr<TZVSimpleForm> FormElement;
  std::unique_ptr<TZVImageVCL> ImageView;
  std::unique_ptr<TZVTrackBarVCL> ZoomBar;
  std::unique_ptr<TZVListBoxVCL> ModeList;
  std::unique_ptr<TZVListBoxVCL> AddressList;
  std::unique_ptr<TZVFormatStr> InfoFormat;
  std::unique_ptr<TZVLabelVCL> InfoLabel;
  std::unique_ptr<TZVLabelVCL> ZoomLabel;
  std::unique_ptr<TZVHub> ZoomHub;
  std::unique_ptr<TZVColorListBoxVCL> BackColorList;
  std::unique_ptr<TZVFormatStr> ZoomFormat;
  std::unique_ptr<TZVOpener> Opener;

 private:
  void BuildPictureArea();
  void BuildControls();
  void Link();
};

// The program's one scheme; its constructor stores itself here first.
extern TClassSimpleForm_1AB4490* ClassSimpleForm_1AB4490;
