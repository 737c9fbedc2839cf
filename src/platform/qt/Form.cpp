// The form's window on Qt: a top-level widget with an inner area for the children,
// its decorations, its caption and the geometry the window manager gives it.

#include "platform/Form.h"
#include "platform/qt/Backend.h"

#include <QWidget>
#include <optional>

#include "platform/Application.h"
#include "platform/qt/FormWindow.h"
#include "platform/qt/FrameExtents.h"

namespace platform {

namespace {
FormWindow* FormWindowOf(const Form* f) {
  return static_cast<FormWindow*>(qt::WidgetOf(f));
}
}  // namespace

Form::Form() : Control(qt::WindowFor(new FormWindow(this)), nullptr) {
  formWindow_ = FormWindowOf(this);
  // Children go into an inner area, inset by the border width.
  auto* client = new QWidget(qt::WidgetOf(this));
  client->setObjectName("client");
  Backend::SetClient(this, client);
  qt::WidgetOf(this)->setAttribute(Qt::WA_QuitOnClose, false);
  Application::Instance().RegisterForm(this);
}

Form::~Form() {
  Application::Instance().UnregisterForm(this);
  if (formWindow_) formWindow_->Detach();
}

void Form::SetBorderStyle(BorderStyle style) {
  borderStyle_ = style;
  QWidget* w = qt::WidgetOf(this);
  const bool shown = w->isVisible();
  Qt::WindowFlags flags = Qt::Window;
  switch (style) {
    case BorderStyle::None:
      flags |= Qt::FramelessWindowHint;
      break;
    case BorderStyle::ToolWindow:
    case BorderStyle::SizeToolWin:
      flags |= Qt::Tool;
      break;
    case BorderStyle::Dialog:
      flags |= Qt::Dialog;
      break;
    default:
      break;
  }
  w->setWindowFlags(flags);
  if (shown) w->show();
  ApplyGeometry(Bounds());
}

void Form::SetCaption(const std::string& caption) {
  qt::WidgetOf(this)->setWindowTitle(QString::fromStdString(caption));
}

std::string Form::Caption() const {
  return qt::WidgetOf(this)->windowTitle().toStdString();
}

void Form::ApplyGeometry(const Rect& r) {
  FormWindow* w = FormWindowOf(this);
  const Size f = Frame();
  const int cw = std::max(0, r.width - f.width), ch = std::max(0, r.height - f.height);
  w->applying = true;
  // The outer rectangle is the frame's: the window itself stands inside the real frame.
  w->move(r.left + w->frameInset.x(), r.top + w->frameInset.y());
  const bool fixed = borderStyle_ == BorderStyle::Single || borderStyle_ == BorderStyle::Dialog ||
                     borderStyle_ == BorderStyle::ToolWindow;
  if (fixed) {
    w->setFixedSize(cw, ch);
  } else {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(cw, ch);
  }
  w->applying = false;
  qt::ClientOf(this)->setGeometry(borderWidth_, borderWidth_, std::max(0, cw - 2 * borderWidth_),
                                  std::max(0, ch - 2 * borderWidth_));
}

void Form::TookGeometry() {
  QWidget* w = qt::WidgetOf(this);
  const Size f = Frame();
  const QPoint at = w->pos();  // the frame's position, as the window manager reports it
  const Rect r{at.x(), at.y(), w->width() + f.width, w->height() + f.height};
  qt::ClientOf(this)->setGeometry(borderWidth_, borderWidth_,
                                  std::max(0, w->width() - 2 * borderWidth_),
                                  std::max(0, w->height() - 2 * borderWidth_));
  TakeBounds(r);
}

void Form::ApplyVisible(bool on) {
  if (on && !Application::Instance().Running()) return;
  FormWindow* w = FormWindowOf(this);
  // Before the first show: the toolkit puts the window, not its frame, where it is
  // told (its position policy was fixed when the window was made), so the window
  // manager's frame widths move it in by them.
  if (on && !w->frameAsked && !w->isVisible()) {
    w->frameAsked = true;
    if (const std::optional<FrameExtents> frame = AskFrameExtents(w)) {
      w->frameInset = QPoint(frame->left, frame->top);
      ApplyGeometry(Bounds());
    }
  }
  w->setVisible(on);
}

void Form::WindowResized() {
  if (!FormWindowOf(this)->applying) TookGeometry();
}

void Form::HideWindow() {
  qt::WidgetOf(this)->hide();
}

void Form::SetTakesNames(bool on) {
  FormWindowOf(this)->SetTakesNames(on);
}

bool Form::TakesNames() const {
  return FormWindowOf(this)->TakesNames();
}

}  // namespace platform
