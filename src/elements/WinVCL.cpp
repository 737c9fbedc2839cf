#include "elements/WinVCL.h"

#include "platform/Application.h"

platform::StringList* NamedControls = nullptr;

namespace {

// Texts are UTF-8: a character's code point as its bytes. One that is no character
// (a surrogate, beyond U+10FFFF) stands as U+FFFD.
TText Utf8Of(uint32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  TText out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

void CreateNamedControls() {
  if (NamedControls == nullptr) NamedControls = new platform::StringList;  // lives to the end
}

// The unit's start-up work: the list of named controls exists before any element.
static const bool kNamedControlsMade = (CreateNamedControls(), true);

TWinVCL::TWinVCL(platform::PlacementRecord* parentRecord) {
  using Self = TWinVCL;
  Bound.Resize = Delegate<void(TWinVCL&)>::Bind<&Self::ResizeDefault>(this);
  Bound.MouseMoveDefault =
      Delegate<void(void*, uint32_t, int, int)>::Bind<&Self::MouseMoveDefault>(this);
  Bound.Click = Delegate<void(void*)>::Bind<&Self::ClickHandler>(this);
  Bound.Notify = Delegate<void(void*)>::Bind<&Self::NotifyDefault>(this);
  Bound.KeyDown = Delegate<void(void*, uint16_t&, uint32_t)>::Bind<&Self::KeyDownHandler>(this);
  Bound.KeyPress = Delegate<void(void*, char&)>::Bind<&Self::KeyPressHandler>(this);
  Bound.KeyUp = Delegate<void(void*, uint16_t&, uint32_t)>::Bind<&Self::KeyUpHandler>(this);
  Bound.MouseDown =
      Delegate<void(void*, int, uint32_t, int, int)>::Bind<&Self::MouseDownHandler>(this);
  Bound.MouseUp = Delegate<void(void*, int, uint32_t, int, int)>::Bind<&Self::MouseUpHandler>(this);
  Bound.MouseMove = Delegate<void(void*, uint32_t, int, int)>::Bind<&Self::MouseMoveHandler>(this);
  Bound.Notify1 = Delegate<void(void*)>::Bind<&Self::Notify1>(this);
  Bound.Notify2 = Delegate<void(void*)>::Bind<&Self::Notify2>(this);
  ResizeHook = Bound.Resize;
  // The element's own record, under its parent's; each build then tags it with its control.
  Placement = std::make_unique<platform::PlacementRecord>();
  Placement->Parent = parentRecord;
  if (parentRecord != nullptr) {
    Placement->Tag = parentRecord->Tag;
    ParentControl = parentRecord->Tag;
    AddInitProc(TInitProc::Bind<&TWinVCL::DeferredInit>(this));
  }
}

TWinVCL::~TWinVCL() {
  // The control may outlive this element: its messages must no longer come here.
  if (hookInstalled_ && platform::Control::IsAlive(Control))
    Control->SetWindowProc(SavedWindowProc);
}

void TWinVCL::BuildBase() {
  namespace p = platform;
  // 1. registered under its name
  if (!Control->Name().empty()) NamedControls->AddObject(Control->Name(), Control);
  // 2. colour
  Control->SetColor(Color);
  // 3, 4. margins
  if (Margins > 0) MarginLeft = MarginTop = MarginRight = MarginBottom = Margins;
  Control->SetMargins({MarginLeft, MarginTop, MarginRight, MarginBottom});
  if (AlignWithMargins) Control->SetAlignWithMargins(true);
  // 5. moved into a named control
  if (!ParentName.empty()) {
    const int i = NamedControls->IndexOf(ParentName);
    if (i >= 0) {
      Control->SetParent(static_cast<p::Control*>(NamedControls->Objects(i)));
      Align = ParentAlign;
    }
  }
  // 6. the message hook
  if (!NoMessageHook) {
    SavedWindowProc = Control->WindowProc();
    Control->SetWindowProc(p::TWindowProc::Bind<&TWinVCL::MessageHook>(this));
    hookInstalled_ = true;
  }
  // 7. font
  if (!ParentFont) {
    Control->SetFontName(Font.Name);
    Control->SetFontSize(Font.Size);
    Control->SetFontColor(Font.Color);
    Control->SetFontStyle(Font.Style & 0x0F);
  }
  // 8. parent colour
  Control->SetParentColor(ParentColor);
  // 9. bounds: width, height, left, top
  Control->SetWidth(Width);
  Control->SetHeight(Height);
  Control->SetLeft(Left);
  Control->SetTop(Top);
  // 10, 11. state
  Control->SetEnabled(Enabled);
  Control->SetVisible(Visible);
  Control->SetDoubleBuffered(DoubleBuffered);
  // 12. alignment
  if (Align <= 5) Control->SetAlign(static_cast<p::Align>(Align));
  // 13. hint
  if (!Hint.empty()) {
    Control->SetHint(Hint);
    Control->SetShowHint(true);
  }
  // 14. anchors
  Control->SetAnchors((AnchorLeft ? p::AnchorLeft : 0) | (AnchorTop ? p::AnchorTop : 0) |
                      (AnchorRight ? p::AnchorRight : 0) | (AnchorBottom ? p::AnchorBottom : 0));
  // 15. constraints
  Control->SetConstraints({MaxHeight, MaxWidth, MinHeight, MinWidth});
  // 16. splitter
  if (Splitter) AttachSplitter();
  // 17. mouse moves
  Control->OnMouseMove.Bind<&TWinVCL::ControlMouseMove>(this, mouseMove_);
  // 18. tab stop
  Control->SetTabStop(TabOrder != -1);
}

void TWinVCL::MessageHook(platform::TMessage& m) {
  namespace p = platform;
  switch (m.Msg) {
    case p::WM_SIZE:
      if (ResizeHook) ResizeHook(*this);
      FireEventNull(onResize);
      break;
    case p::WM_SETFOCUS:
      FireEventNull(onEnter);
      break;
    case p::WM_KILLFOCUS:
      FireEventNull(onExit);
      break;
    case p::WM_PAINT:
      if (PaintHook) PaintHook(*this);
      FireEventNull(onPaint);
      break;
    case p::WM_KEYDOWN:
      FireEventInt(onKeyDown, static_cast<int32_t>(m.WParam));
      break;
    case p::WM_KEYUP:
      FireEventInt(onKeyUp, static_cast<int32_t>(m.WParam));
      break;
    case p::WM_CHAR:
      FireEventStr(onKeyChar, Utf8Of(static_cast<uint32_t>(m.WParam)));
      break;
    case p::WM_LBUTTONDOWN:
    case p::WM_RBUTTONDOWN:
      FireEventInt(onMouseDown, static_cast<int32_t>(m.WParam));
      break;
    case p::WM_LBUTTONUP:
    case p::WM_RBUTTONUP:
      FireEventInt(onMouseUp, static_cast<int32_t>(m.WParam));
      break;
    case p::WM_LBUTTONDBLCLK:
    case p::WM_RBUTTONDBLCLK:
      FireEventInt(onDblClick, static_cast<int32_t>(m.WParam));
      break;
    case p::WM_MOUSEWHEEL:
      // The delta: wParam's high word as a signed 16-bit value (the key flags below it
      // must not round it toward zero).
      FireEventInt(onMouseWheel, static_cast<int16_t>(static_cast<uint16_t>(m.WParam >> 16)));
      break;
    case p::WM_APP + 0x300:
      DebugMessage("Application.Create and Run");
      break;
    case p::CM_MOUSEENTER:
      FireEventNull(onMouseEnter);
      break;
    case p::CM_MOUSELEAVE:
      FireEventNull(onMouseLeave);
      break;
    default:
      break;
  }
  if (SavedWindowProc) SavedWindowProc(m);
}

void TWinVCL::ResizeDefault(TWinVCL&) {}
void TWinVCL::MouseMoveDefault(void*, uint32_t, int, int) {}
void TWinVCL::ClickHandler(void*) {
  FireEventNull(onClick);
}
void TWinVCL::NotifyDefault(void*) {}
void TWinVCL::KeyDownHandler(void*, uint16_t& key, uint32_t) {
  FireEventInt(onKeyDown, key);
}
void TWinVCL::KeyPressHandler(void*, char& key) {
  FireEventStr(onKeyChar, TText(1, key));
}
void TWinVCL::KeyUpHandler(void*, uint16_t& key, uint32_t) {
  FireEventInt(onKeyUp, key);
}
void TWinVCL::MouseDownHandler(void*, int, uint32_t, int, int) {
  FireEventNull(onMouseDown);
}
void TWinVCL::MouseUpHandler(void*, int, uint32_t, int, int) {
  FireEventNull(onMouseUp);
}
void TWinVCL::MouseMoveHandler(void*, uint32_t, int x, int) {
  FireEventInt(onMouseMove, x);
}
// Never called here; each forwards to the handler bound for it, which does nothing.
void TWinVCL::Notify1(void* sender) {
  Bound.Notify(sender);
}
void TWinVCL::Notify2(void* sender) {
  Bound.Notify(sender);
}

void TWinVCL::NotifyPair(int32_t a, int32_t b) {
  if (NotifyHook) NotifyHook(a, b);
  FireEventNull(spareEvent_);
}

void TWinVCL::ControlMouseMove(uint32_t shift, int x, int y) {
  Bound.MouseMove(Control, shift, x, y);
}

uint64_t* TWinVCL::GetRecord() {
  return &record_;
}

uint32_t TWinVCL::GetControlColor() const {
  return Control ? Control->Color() : 0;
}
void TWinVCL::SetControlColor(uint32_t color) {
  if (Control) Control->SetColor(color);
}

void TWinVCL::DeferredInit() {
  if (CoolBarHost != nullptr) {
    CoolBarRecord.Control = Control;
    CoolBarRecord.Text = CoolBarText;
    CoolBarRecord.Value8 = CoolBarValue8;
    for (int i = 0; i < 3; ++i) {
      CoolBarRecord.Values32[i] = CoolBarValues32[i];
      CoolBarRecord.Values8[i] = CoolBarValues8[i];
    }
    CoolBarRecord.Width = Control ? Control->Width() : 0;
    CoolBarHost->push_back(&CoolBarRecord);
  }
  if (HostList != nullptr) {
    HostRecord.Control = Control;
    HostRecord.Index = HostIndex == -1 ? static_cast<int32_t>(HostList->size()) : HostIndex;
    HostList->push_back(&HostRecord);
  }
}
