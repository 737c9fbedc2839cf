#include "app/zvSimpleForm_1AB4490.h"

#include "platform/Bitmap.h"
#include "platform/Resources.h"

TClassSimpleForm_1AB4490* ClassSimpleForm_1AB4490 = nullptr;

namespace {

// Colour values of the class library.
constexpr uint32_t clGray = 0x808080;
constexpr uint32_t clNavy = 0x800000;
constexpr uint32_t clBtnFace = 0xFF00000F;
constexpr uint32_t clBtnShadow = 0xFF000010;
constexpr uint32_t clBtnHighlight = 0xFF000014;

// The settings every visual element of the window shares, unless its table says otherwise.
void CommonSettings(TWinVCL& e) {
  e.Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  e.ParentFont = false;
  e.Visible = true;
  e.Enabled = true;
  e.TabOrder = 0;
}

}  // namespace

TClassSimpleForm_1AB4490::TClassSimpleForm_1AB4490() {
  ClassSimpleForm_1AB4490 = this;

  FormElement = std::make_unique<TZVSimpleForm>(nullptr);
  CommonSettings(*FormElement);
  FormElement->Left = 0;
  FormElement->Top = 0;
  FormElement->Width = 763;
  FormElement->Height = 568;
  FormElement->FormColor = clBtnFace;
  FormElement->BorderWidth = 5;
  FormElement->Caption = "ImageVCL";
  FormElement->BorderStyle = 2;  // sizeable
  FormElement->Icon = platform::LoadIcon("ZELV");
  FormElement->Build();

  BuildPictureArea();
}

// The picture area: the top of the window, grey, the start picture in its middle
// and a splitter bar below it.
void TClassSimpleForm_1AB4490::BuildPictureArea() {
  ImageView = std::make_unique<TZVImageVCL>(FormElement->Placement.get());
  TZVImageVCL& e = *ImageView;
  CommonSettings(e);
  e.Left = 0;
  e.Top = 0;
  e.Width = 747;
  e.Height = 390;
  e.Align = 2;  // top
  e.AnchorLeft = true;
  e.AnchorTop = true;
  e.AnchorRight = false;
  e.AnchorBottom = true;
  e.Color = clGray;
  e.DoubleBuffered = true;
  e.Splitter = true;
  e.SplitterSize = 8;
  e.SplitterSnapped = false;
  e.SplitterButtonCursor = 3;
  e.SplitterButtonVisible = true;
  e.SplitterButtonAlign = 1;  // centre
  e.SplitterButtonPosition = 0;
  e.SplitterButtonWidthType = 0;  // pixels
  e.SplitterButtonWidth = 100;
  e.SplitterAutoHighlightColor = false;
  e.SplitterArrowColor = clNavy;
  e.SplitterButtonColor = clBtnFace;
  e.SplitterButtonHighlightColor = 0xFFCFCF;
  e.SplitterTextureColor1 = clBtnHighlight;
  e.SplitterTextureColor2 = clBtnShadow;
  e.SplitterAllowDrag = true;
  e.ViewMode = TZVImageVCL::Center;
  e.Bitmap = platform::LoadBitmap("BITMAP0");
  e.DefaultURL = "";
  e.ImageStretch = true;
  e.Transparent = false;
  e.Build();
}

TClassSimpleForm_1AB4490::~TClassSimpleForm_1AB4490() {
  ImageView.reset();
  FormElement.reset();
}
