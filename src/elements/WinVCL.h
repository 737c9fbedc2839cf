#pragma once
// The base of every visual element: it wraps one control, applies the settings all
// visual elements share, and turns the control's window messages into events.

#include <memory>
#include <vector>

#include "platform/Control.h"
#include "platform/PlacementRecord.h"
#include "platform/StringList.h"
#include "runtime/Binding.h"
#include "runtime/Share.h"

// Control names to controls, for ParentName; created at start-up, only added to.
extern platform::StringList* NamedControls;
void CreateNamedControls();

// What a cool-bar host reads of an element registered with it.
struct TSetCoolBarObj {
  platform::Control* Control = nullptr;
  int32_t HostField = 0;
  TText Text;
  uint8_t Value8 = 0;
  int32_t Values32[3] = {0, 0, 0};
  uint8_t Values8[3] = {0, 0, 0};
  int32_t Width = 0;
  int32_t HostFields[4] = {0, 0, 0, 0};
};

// What the second kind of host reads: the control and its index.
struct THostItemObj {
  platform::Control* Control = nullptr;
  int32_t Index = 0;
};

class TWinVCL;
using TElementHook = Delegate<void(TWinVCL&)>;

class TWinVCL {
 public:
  // Makes the element's Placement record under the parent's (none for the form).
  explicit TWinVCL(platform::PlacementRecord* parentRecord);
  virtual ~TWinVCL();
  TWinVCL(const TWinVCL&) = delete;
  TWinVCL& operator=(const TWinVCL&) = delete;

  // ---- common settings, written by the scheme before Build
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  uint32_t Color = 0;
  bool ParentColor = false;
  TFontRec Font;
  bool ParentFont = false;
  bool Visible = false;
  bool Enabled = false;
  uint8_t Align = 0;  // 0 none .. 5 client; other values leave the alignment alone
  bool AnchorLeft = false, AnchorTop = false, AnchorRight = false, AnchorBottom = false;
  int32_t MaxHeight = 0, MaxWidth = 0, MinHeight = 0, MinWidth = 0;
  int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  int32_t Margins = 0;  // when above 0, stands for all four margins
  bool AlignWithMargins = false;
  TText Hint;
  int32_t TabOrder = 0;  // -1: no tab stop
  bool DoubleBuffered = false;
  TText Name;
  TText ParentName;
  uint8_t ParentAlign = 0;
  bool Transparent = false;
  bool NoMessageHook = false;
  bool Splitter = false;
  int32_t SplitterSize = 0;
  uint8_t SplitterSnapped = 0;
  uint8_t SplitterButtonCursor = 0;
  uint8_t SplitterButtonVisible = 0;
  uint8_t SplitterButtonAlign = 0;
  int32_t SplitterButtonPosition = 0;
  uint8_t SplitterButtonWidthType = 0;
  int32_t SplitterButtonWidth = 0;
  uint8_t SplitterAutoHighlightColor = 0;
  uint32_t SplitterArrowColor = 0;
  uint32_t SplitterButtonColor = 0;
  uint32_t SplitterButtonHighlightColor = 0;
  uint32_t SplitterTextureColor1 = 0;
  uint32_t SplitterTextureColor2 = 0;
  uint8_t SplitterAllowDrag = 0;
  std::vector<void*>* CoolBarHost = nullptr;
  uint8_t CoolBarValue8 = 0;
  TText CoolBarText;
  int32_t CoolBarValues32[3] = {0, 0, 0};
  uint8_t CoolBarValues8[3] = {0, 0, 0};
  std::vector<void*>* HostList = nullptr;
  int32_t HostIndex = 0;

  // ---- common events
  // onKeyDown, onKeyUp: the virtual-key code; onKeyChar: the typed character as UTF-8
  // text; onMouseWheel: the turn, 120 a notch, positive away from the user.
  TEventLink onKeyDown, onKeyUp, onKeyChar;
  TEventLink onMouseDown, onMouseUp, onDblClick, onMouseWheel, onMouseMove;
  TEventLink onEnter, onExit, onMouseEnter, onMouseLeave;
  TEventLink onResize, onPaint, onClick;

  // ---- maintained by the base
  platform::Control* Control = nullptr;        // owned by its owner control
  platform::Control* ParentControl = nullptr;  // the control this element is placed into
  std::unique_ptr<platform::PlacementRecord> Placement;
  uintptr_t Handle = 0;
  platform::TWindowProc SavedWindowProc;
  TElementHook ResizeHook;
  TElementHook PaintHook;
  Delegate<void(int32_t, int32_t)> NotifyHook;
  TSetCoolBarObj CoolBarRecord;
  THostItemObj HostRecord;

  // ---- the operations, in slot order
  virtual void MessageHook(platform::TMessage& message);
  virtual void ResizeDefault(TWinVCL& sender);
  virtual void MouseMoveDefault(void* sender, uint32_t shift, int x, int y);
  virtual void ClickHandler(void* sender);
  virtual void NotifyDefault(void* sender);
  virtual void KeyDownHandler(void* sender, uint16_t& key, uint32_t shift);
  virtual void KeyPressHandler(void* sender, char& key);
  virtual void KeyUpHandler(void* sender, uint16_t& key, uint32_t shift);
  virtual void MouseDownHandler(void* sender, int button, uint32_t shift, int x, int y);
  virtual void MouseUpHandler(void* sender, int button, uint32_t shift, int x, int y);
  virtual void MouseMoveHandler(void* sender, uint32_t shift, int x, int y);
  virtual void Notify1(void* sender);
  virtual void Notify2(void* sender);
  virtual void Build() = 0;
  virtual void NotifyPair(int32_t a, int32_t b);
  virtual uint64_t* GetRecord();

  uint32_t GetControlColor() const;
  void SetControlColor(uint32_t color);

  // Run once by RunInitProcs for elements made on a parent's record.
  void DeferredInit();

  // The handlers bound at construction, ready to be given to a control.
  struct Handlers {
    Delegate<void(TWinVCL&)> Resize;
    Delegate<void(void*, uint32_t, int, int)> MouseMoveDefault;
    Delegate<void(void*)> Click;
    Delegate<void(void*)> Notify;
    Delegate<void(void*, uint16_t&, uint32_t)> KeyDown;
    Delegate<void(void*, char&)> KeyPress;
    Delegate<void(void*, uint16_t&, uint32_t)> KeyUp;
    Delegate<void(void*, int, uint32_t, int, int)> MouseDown;
    Delegate<void(void*, int, uint32_t, int, int)> MouseUp;
    Delegate<void(void*, uint32_t, int, int)> MouseMove;
    Delegate<void(void*)> Notify1;
    Delegate<void(void*)> Notify2;
  } Bound;

 protected:
  // The base part of Build: the common settings, in their order.
  void BuildBase();

 private:
  void AttachSplitter();
  void ControlMouseMove(uint32_t shift, int x, int y);
  TEventLink spareEvent_;  // fired by NotifyPair; nothing connects it
  uint64_t record_ = 0;    // what GetRecord hands out
  bool hookInstalled_ = false;
  Binding mouseMove_;  // the control's OnMouseMove
};
