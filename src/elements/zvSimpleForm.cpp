#include "elements/zvSimpleForm.h"

#include <algorithm>
#include <string>
#include <vector>

int TZVSimpleForm::CloseCounter = 0;

namespace {
const char* const kNamePrefix = "Form";
int formCounter = 0;  // never raised: an unnamed form is Form0
}  // namespace

TZVSimpleForm::TZVSimpleForm(platform::PlacementRecord* parentRecord) : TWinVCL(parentRecord) {
  CreateNamedControls();
}

void TZVSimpleForm::Build() {
  namespace p = platform;
  // 1. the application's first form is its main form
  Form = new p::Form;  // owned by the application object
  Control = Form;
  ParentControl = Form;
  Placement->Tag = Form;
  // 2-4. border, an empty main menu, application events
  Form->SetBorderStyle(static_cast<p::BorderStyle>(BorderStyle <= 5 ? BorderStyle : 2));
  p::MainMenu* menu = Form->CreateMainMenu();
  menu->SetName("MainMenu1");
  menu->SetAutoMerge(true);
  appEvents_ = std::make_unique<p::ApplicationEvents>();
  appEvents_->OnIdle.Bind<&TZVSimpleForm::FirstIdle>(this, idle_);
  appEvents_->OnActivate.Bind<&TZVSimpleForm::Activated>(this, activate_);
  // 5. name
  Form->SetName(!Name.empty() ? Name : kNamePrefix + std::to_string(formCounter));
  // 6. the window
  Handle = Form->Handle();
  // 7. the form always takes its font from the settings
  ParentFont = false;
  // 8. constraints and border width
  Form->SetConstraints({MaxHeight, MaxWidth, MinHeight, MinWidth});
  Form->SetBorderWidth(BorderWidth);
  // 9. the common settings
  BuildBase();
  // 10. hidden until the message loop starts
  Form->Hide();
  // 11. size again, out of sight, tab order
  Form->SetWidth(Width);
  Form->SetHeight(Height);
  Form->SetTop(-2000);
  Form->SetLeft(Left);
  Form->SetTabStop(true);
  Form->SetTabOrder(TabOrder);
  // 12, 13. icon, caption, colour
  p::Application::Instance().SetIcon(Icon);
  Form->SetCaption(Caption);
  Form->SetColor(FormColor);
  // 14. centred on the primary screen (div truncates toward zero). On a screen smaller
  // than the form that would put the title bar out of reach: the form goes no further
  // up or left than the part of the screen left to windows.
  const p::Size screen = p::Application::Instance().ScreenSize();
  const p::Rect work = p::Application::Instance().WorkArea();
  Form->SetTop(std::max((screen.height - Form->Height()) / 2, work.top));
  Form->SetLeft(std::max((screen.width - Form->Width()) / 2, work.left));
  // 15. the close notification
  Form->OnClose.Bind<&TZVSimpleForm::Closing>(this, close_);
  Form->OnShown.Bind<&TZVSimpleForm::ShownOnScreen>(this, shown_);
  Form->SetTakesNames(AcceptFiles);
}

void TZVSimpleForm::MessageHook(platform::TMessage& m) {
  namespace p = platform;
  if ((m.Msg == p::WM_DROPFILES || m.Msg == p::WM_PASTE) && m.LParam != 0) {
    TTextChain names(*reinterpret_cast<const std::vector<std::string>*>(m.LParam));
    FireEvent(m.Msg == p::WM_DROPFILES ? onDropFiles : onPaste, names.First());
  }
  TWinVCL::MessageHook(m);
}

void TZVSimpleForm::ShownOnScreen() {
  FireEventNull(onShow);
}

void TZVSimpleForm::Start() {
  StartDispatch();
  RunInitProcs();
  platform::Application::Instance().Run();
}

void TZVSimpleForm::FirstIdle() {
  if (!platform::Application::Instance().Active() || Shown) return;
  FireEventNull(onCreate);
  Shown = true;
  Form->SetVisible(Visible);
}

void TZVSimpleForm::Activated() {
  FireEventNull(onActivate);
}

void TZVSimpleForm::Closing() {
  auto& app = platform::Application::Instance();
  if (CloseCounter == 1) app.Halt(0);
  ++CloseCounter;
  if (ReadInteger(SkipClose) != 0) return;
  FireEventNull(onClose);
  StopDispatch();
  app.Terminate();
  // The application's window answers by closing the main form once more, which
  // brings this handler back with the counter at 1.
  app.CloseApplicationWindow();
}
