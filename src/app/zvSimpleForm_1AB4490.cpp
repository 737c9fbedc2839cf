#include "app/zvSimpleForm_1AB4490.h"

#include "platform/Bitmap.h"
#include "platform/Resources.h"

TClassSimpleForm_1AB4490* ClassSimpleForm_1AB4490 = nullptr;

namespace {

// Colour values of the class library.
constexpr uint32_t clGray = 0x808080;
constexpr uint32_t clMoneyGreen = 0xC0DCC0;
constexpr uint32_t clWindow = 0xFF000005;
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

void Place(TWinVCL& e, int32_t left, int32_t top, int32_t width, int32_t height, uint8_t align,
           bool anchorLeft, bool anchorTop, bool anchorRight, bool anchorBottom, uint32_t color) {
  CommonSettings(e);
  e.Left = left;
  e.Top = top;
  e.Width = width;
  e.Height = height;
  e.Align = align;
  e.AnchorLeft = anchorLeft;
  e.AnchorTop = anchorTop;
  e.AnchorRight = anchorRight;
  e.AnchorBottom = anchorBottom;
  e.Color = color;
}

}  // namespace

TClassSimpleForm_1AB4490::TClassSimpleForm_1AB4490(const std::vector<TText>& pictures) {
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
  FormElement->AcceptFiles = true;
  FormElement->Build();

  BuildPictureArea();
  BuildControls();

  // Turns what the user hands the program into rows of the address list.
  Opener = std::make_unique<TZVOpener>();
  Opener->Names = pictures;

  Link();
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

// The controls under the picture area, the two text lines and their helpers.
void TClassSimpleForm_1AB4490::BuildControls() {
  platform::PlacementRecord* form = FormElement->Placement.get();

  ZoomBar = std::make_unique<TZVTrackBarVCL>(form);
  Place(*ZoomBar, 10, 400, 165, 30, 0, true, false, false, true, clBtnFace);
  ZoomBar->Max = 300;
  ZoomBar->Min = 5;
  ZoomBar->TickDivisor = 15;
  ZoomBar->Position = 100;
  ZoomBar->Orientation = 0;
  ZoomBar->TickMarks = 3;
  ZoomBar->ThumbLength = 16;
  ZoomBar->Build();

  ModeList = std::make_unique<TZVListBoxVCL>(form);
  Place(*ModeList, 185, 400, 80, 85, 0, true, false, false, true, clWindow);
  ModeList->Strings = "Center\r\nStretch\r\nScaleMin\r\nMosaic\r\nNone\r\nScaleMax\r\n";
  ModeList->ClickValue = 0;  // the item's index
  ModeList->MultiSelect = 0;
  ModeList->Build();

  AddressList = std::make_unique<TZVListBoxVCL>(form);
  Place(*AddressList, 385, 400, 345, 85, 0, true, false, true, true, clWindow);
  AddressList->Strings = TText(LoadTextResource("Str1"));
  AddressList->ClickValue = 1;  // the item's text
  AddressList->MultiSelect = 0;
  AddressList->Build();

  InfoFormat = std::make_unique<TZVFormatStr>();
  InfoFormat->SetArgCount(3);
  InfoFormat->Mask = "INFO:   Width-%1  Height-%2  Count-%3 ";

  InfoLabel = std::make_unique<TZVLabelVCL>(form);
  Place(*InfoLabel, 0, 514, 747, 15, 4, true, true, false, false, clMoneyGreen);
  InfoLabel->ParentColor = 0;
  InfoLabel->Transparent = false;
  InfoLabel->Caption = "INFO:";
  InfoLabel->AutoSize = 1;
  InfoLabel->Alignment = 0;
  InfoLabel->Layout = 0;
  InfoLabel->HoverColor = 0;
  InfoLabel->Build();

  ZoomLabel = std::make_unique<TZVLabelVCL>(form);
  Place(*ZoomLabel, 20, 435, 50, 15, 0, true, false, false, true, clBtnFace);
  ZoomLabel->ParentColor = 0;
  ZoomLabel->Transparent = false;
  ZoomLabel->Caption = "Label";
  ZoomLabel->AutoSize = 1;
  ZoomLabel->Alignment = 0;
  ZoomLabel->Layout = 0;
  ZoomLabel->HoverColor = 0;
  ZoomLabel->Build();

  ZoomHub = std::make_unique<TZVHub>();
  ZoomHub->InCount = 1;
  ZoomHub->SetOutCount(2);

  BackColorList = std::make_unique<TZVColorListBoxVCL>(form);
  Place(*BackColorList, 285, 400, 80, 85, 0, true, false, false, true, clWindow);
  BackColorList->Build();

  ZoomFormat = std::make_unique<TZVFormatStr>();
  ZoomFormat->SetArgCount(2);
  ZoomFormat->Mask = "Zoom from type Center-%1%%";
}

void TClassSimpleForm_1AB4490::Link() {
  ImageView->onChange = MakeLink<&TZVFormatStr::doString>(0, *InfoFormat);
  ZoomBar->onPosition = MakeLink<&TZVHub::doEvent>(0, *ZoomHub);
  ModeList->onClick = MakeLink<&TZVImageVCL::doViewMode>(2, *ImageView);
  AddressList->onClick = MakeLink<&TZVImageVCL::doLoad>(3, *ImageView);
  InfoFormat->onString = MakeLink<&TZVLabelVCL::doText>(0, *InfoLabel);
  InfoFormat->Arg[0] = MakeLink<&TZVImageVCL::GetWidth>(0, *ImageView);
  InfoFormat->Arg[1] = MakeLink<&TZVImageVCL::GetHeight>(1, *ImageView);
  InfoFormat->Arg[2] = MakeLink<&TZVImageVCL::GetCount>(2, *ImageView);
  ZoomHub->onEvent[0] = MakeLink<&TZVImageVCL::doZoom>(4, *ImageView);
  ZoomHub->onEvent[1] = MakeLink<&TZVFormatStr::doString>(0, *ZoomFormat);
  BackColorList->onClick = MakeLink<&TZVImageVCL::doBackColor>(5, *ImageView);
  ZoomFormat->onString = MakeLink<&TZVLabelVCL::doText>(0, *ZoomLabel);
  // The pictures the user hands the program: the command line once the window is on
  // the screen, drops and pastes as they come; their rows join the address list above
  // its own, the first made current and loaded as a click would load it.
  FormElement->onShow = MakeLink<&TZVOpener::doStart>(0, *Opener);
  FormElement->onDropFiles = MakeLink<&TZVOpener::doOpen>(0, *Opener);
  FormElement->onPaste = MakeLink<&TZVOpener::doOpen>(1, *Opener);
  Opener->Added = MakeLink<&TZVListBoxVCL::GetAdded>(0, *AddressList);
  Opener->onAdd = MakeLink<&TZVListBoxVCL::doAdd>(0, *AddressList);
  Opener->onSelect = MakeLink<&TZVListBoxVCL::doSelect>(1, *AddressList);
  Opener->onLoad = MakeLink<&TZVImageVCL::doLoad>(3, *ImageView);
}

TClassSimpleForm_1AB4490::~TClassSimpleForm_1AB4490() {
  Opener.reset();
  ZoomFormat.reset();
  BackColorList.reset();
  ZoomHub.reset();
  ZoomLabel.reset();
  InfoLabel.reset();
  InfoFormat.reset();
  AddressList.reset();
  ModeList.reset();
  ZoomBar.reset();
  ImageView.reset();
  FormElement.reset();
}
