#include "platform/qt/FormWindow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include "platform/Download.h"
#include "platform/Form.h"
#include "platform/Messages.h"
#include "platform/PictureNames.h"
#include "platform/qt/HeldInput.h"

namespace platform {

namespace {

// Names that came while a download waited, on their way to the form.
class NamesEvent final : public QEvent {
 public:
  NamesEvent(uint32_t message, std::vector<std::string> names)
      : QEvent(HeldInput::AfterWaitType()), message(message), names(std::move(names)) {}
  NamesEvent* clone() const override { return new NamesEvent(*this); }
  const uint32_t message;
  const std::vector<std::string> names;
};

}  // namespace

FormWindow::FormWindow(Form* form) : form_(form) {}

FormWindow::~FormWindow() {
  if (form_) form_->formWindow_ = nullptr;
}

void FormWindow::closeEvent(QCloseEvent* e) {
  // The main form always goes on closing; its notification runs first.
  e->accept();
  if (form_) form_->Closing();
}

void FormWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (form_ && !applying) form_->TookGeometry();
}

void FormWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Shown is not yet on the screen: that is the first expose of the toolkit's window.
  if (!watchingExpose_ && windowHandle()) {
    windowHandle()->installEventFilter(this);
    watchingExpose_ = true;
  }
}

bool FormWindow::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Expose && watched == windowHandle() && !shownReported_ &&
      windowHandle()->isExposed()) {
    shownReported_ = true;
    // After the expose has been painted: what the form starts then (a load) comes
    // after the window's first picture.
    QTimer::singleShot(0, this, [this] {
      if (form_) form_->Shown();
    });
  }
  return QWidget::eventFilter(watched, e);
}

void FormWindow::SetTakesNames(bool on) {
  takesNames_ = on;
  setAcceptDrops(on);
  if (on && paste_ == nullptr) {
    paste_ = new QShortcut(QKeySequence::Paste, this);  // owned by this window
    paste_->setContext(Qt::WindowShortcut);
    QObject::connect(paste_, &QShortcut::activated, this, [this] { Paste(); });
  }
  if (paste_) paste_->setEnabled(on);
}

// A uri-list's bytes as they came: an escaped name may hold any byte. Plain text is
// text, so a name there is what its characters are in UTF-8.
std::vector<HandedName> FormWindow::NamesOf(const QMimeData* data) {
  if (data == nullptr) return {};
  if (data->hasFormat(QStringLiteral("text/uri-list")))
    return NamesFromUriList(data->data(QStringLiteral("text/uri-list")).toStdString());
  if (data->hasText()) return NamesFromText(data->text().toStdString());
  return {};
}

void FormWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (takesNames_ && NamesSomething(NamesOf(e->mimeData())))
    e->acceptProposedAction();
  else
    e->ignore();
}

void FormWindow::dragMoveEvent(QDragMoveEvent* e) {
  // Anywhere on the window, the same answer as on entering it.
  if (takesNames_ && NamesSomething(NamesOf(e->mimeData())))
    e->acceptProposedAction();
  else
    e->ignore();
}

// The window takes a drag that names something; one that names nothing is refused
// where it is dragged, and the pointer says so. At the drop, each name that stands for
// no picture is told on stderr with why, as on the command line: a line costs nothing,
// and whoever started the program from a terminal learns why a row is missing.
void FormWindow::dropEvent(QDropEvent* e) {
  std::vector<std::string> names =
      takesNames_ ? TakeNames(NamesOf(e->mimeData())) : std::vector<std::string>();
  if (names.empty()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  Hand(WM_DROPFILES, std::move(names));
}

// Pasted text that is not all names is words: nothing to tell.
void FormWindow::Paste() {
  if (!takesNames_) return;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  std::vector<std::string> names = TakeNames(NamesOf(clipboard ? clipboard->mimeData() : nullptr));
  if (!names.empty()) Hand(WM_PASTE, std::move(names));
}

void FormWindow::Hand(uint32_t message, std::vector<std::string> names) {
  if (Download::Busy())
    QCoreApplication::postEvent(this, new NamesEvent(message, std::move(names)));
  else if (form_)
    form_->NamesHanded(message, names);
}

bool FormWindow::event(QEvent* e) {
  if (e->type() != HeldInput::AfterWaitType()) return QWidget::event(e);
  const auto* names = static_cast<const NamesEvent*>(e);
  if (form_) form_->NamesHanded(names->message, names->names);
  return true;
}

}  // namespace platform
