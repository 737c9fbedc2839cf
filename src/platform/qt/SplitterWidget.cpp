#include "platform/qt/SplitterWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "platform/Splitter.h"
#include "platform/qt/Backend.h"
#include "platform/qt/QtColors.h"

namespace platform {

namespace {

// The class library's cursor numbers: 0 default, 1 none, 2 arrow, 3 hand point,
// 4 cross, 5 I-beam, 6 size all, 7 size NE-SW, 8 size N-S, 9 size NW-SE, 10 size W-E,
// 11 up arrow, 12 hourglass, 13 drag, 14 no drop, 15 horizontal split, 16 vertical
// split, 17 multiple drag, 18 busy, 19 no, 20 working in background, 21 help,
// 22 open hand; any other number is the default arrow.
Qt::CursorShape CursorShapeOf(int number) {
  static constexpr Qt::CursorShape kShapes[] = {
      Qt::ArrowCursor,   Qt::BlankCursor,     Qt::ArrowCursor,     Qt::PointingHandCursor,
      Qt::CrossCursor,   Qt::IBeamCursor,     Qt::SizeAllCursor,   Qt::SizeBDiagCursor,
      Qt::SizeVerCursor, Qt::SizeFDiagCursor, Qt::SizeHorCursor,   Qt::UpArrowCursor,
      Qt::WaitCursor,    Qt::DragMoveCursor,  Qt::ForbiddenCursor, Qt::SplitVCursor,
      Qt::SplitHCursor,  Qt::DragCopyCursor,  Qt::WaitCursor,      Qt::ForbiddenCursor,
      Qt::BusyCursor,    Qt::WhatsThisCursor, Qt::OpenHandCursor,
  };
  if (number < 0 || number >= static_cast<int>(std::size(kShapes))) return Qt::ArrowCursor;
  return kShapes[number];
}

// Halfway to white: a lighter tone that keeps the colour's hue.
QColor LighterTone(const QColor& c) {
  return QColor(c.red() + (255 - c.red()) / 2, c.green() + (255 - c.green()) / 2,
                c.blue() + (255 - c.blue()) / 2);
}

// A solid triangle of `height` rows, 1 pixel wide at its tip and 2 wider each row,
// with its tip up (or down) and its left edge at x.
void Arrow(QPainter& p, int x, int top, int height, bool up, const QColor& c) {
  for (int row = 0; row < height; ++row) {
    const int half = up ? row : height - 1 - row;
    p.fillRect(x + height - 1 - half, top + row, 2 * half + 1, 1, c);
  }
}

}  // namespace

SplitterWidget::SplitterWidget(Splitter* owner) : owner_(owner) {
  setMouseTracking(true);
}

SplitterWidget::~SplitterWidget() {
  if (owner_) owner_->viewAlive_ = false;
}

void SplitterWidget::UpdateCursor() {
  if (!owner_) return;
  const Splitter& s = *owner_;
  const Qt::CursorShape resize = s.Upright() ? Qt::SizeHorCursor : Qt::SizeVerCursor;
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (s.dragging_)
    shape = resize;
  else if (s.hot_)
    shape = CursorShapeOf(s.buttonCursor_);
  else if (s.allowDrag_ && s.Side() != Align::None)
    shape = resize;
  if (cursor().shape() != shape) setCursor(shape);
}

// Where the pointer is on the bar now: the bar moves under the pointer during a drag,
// and an event's own position may still count from where the bar stood when a busy
// window system queued it.
QPoint SplitterWidget::PointerOn(const QMouseEvent* e) const {
  return mapFromGlobal(e->globalPosition()).toPoint();
}

void SplitterWidget::mousePressEvent(QMouseEvent* e) {
  if (!owner_ || e->button() != Qt::LeftButton) return;
  const QPoint p = PointerOn(e);
  QPointer<SplitterWidget> alive(this);
  owner_->MouseDown(p.x(), p.y());
  if (alive) UpdateCursor();
}

void SplitterWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!owner_) return;
  const QPoint p = PointerOn(e);
  QPointer<SplitterWidget> alive(this);
  owner_->MouseMove(p.x(), p.y(), e->buttons().testFlag(Qt::LeftButton));
  if (alive) UpdateCursor();
}

void SplitterWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (!owner_ || e->button() != Qt::LeftButton) return;
  const QPoint p = PointerOn(e);
  QPointer<SplitterWidget> alive(this);
  owner_->MouseUp(p.x(), p.y());
  if (alive) UpdateCursor();
}

void SplitterWidget::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  if (!owner_) return;
  owner_->MouseLeave();
  UpdateCursor();
}

// Painted as a bar lying along x; an upright bar is the same picture mirrored about
// the diagonal, so its light edges stay at the top and left.
void SplitterWidget::paintEvent(QPaintEvent*) {
  if (!owner_) return;
  const Splitter& s = *owner_;
  QPainter p(this);
  const bool upright = s.Upright();
  if (upright) p.setTransform(QTransform(0, 1, 1, 0, 0, 0));
  const int length = upright ? height() : width();
  const int thick = upright ? width() : height();

  const QColor back = ToQColor(s.Parent() ? s.Parent()->Color() : 0xFF00000F);
  const QColor light = ToQColor(s.texture1_);
  const QColor shadow = ToQColor(s.texture2_);
  p.fillRect(0, 0, length, thick, back);

  const Rect r = s.ButtonRect();
  const QRect button =
      upright ? QRect(r.top, r.left, r.height, r.width) : QRect(r.left, r.top, r.width, r.height);
  const bool showButton = s.buttonVisible_ && button.width() > 4 && button.height() > 2;

  // The grip: raised dots along the middle of the bar, clear of the button.
  const int dotRow = (thick - 2) / 2;
  if (thick >= 4) {
    for (int x = 3; x + 2 <= length - 3; x += 4) {
      if (showButton && x + 2 > button.left() - 4 && x < button.right() + 5) continue;
      p.fillRect(x, dotRow, 1, 1, light);
      p.fillRect(x + 1, dotRow + 1, 1, 1, shadow);
    }
  }
  if (!showButton) return;

  const QColor face = ToQColor(s.buttonColor_);
  QColor fill = face;
  if (s.hot_) fill = s.autoHighlight_ ? LighterTone(face) : ToQColor(s.buttonHighlight_);
  p.fillRect(button, fill);
  // A raised edge; sunken while it is held down under the pointer.
  const bool sunken = s.pressedButton_ && s.hot_;
  const QColor edgeLight = ToQColor(0xFF000014), edgeDark = ToQColor(0xFF000010);
  const QColor& topLeft = sunken ? edgeDark : edgeLight;
  const QColor& bottomRight = sunken ? edgeLight : edgeDark;
  const int bx = button.left(), by = button.top(), bw = button.width(), bh = button.height();
  p.fillRect(bx, by, bw - 1, 1, topLeft);
  p.fillRect(bx, by, 1, bh - 1, topLeft);
  p.fillRect(bx, by + bh - 1, bw, 1, bottomRight);
  p.fillRect(bx + bw - 1, by, 1, bh, bottomRight);

  // Arrows toward the control (collapse), away from it once collapsed (restore).
  const int inner = bh - 2;
  const int arrowHeight = std::clamp(inner - 1, 1, 5);
  const int arrowWidth = 2 * arrowHeight - 1;
  const bool towardStart = s.Side() != Align::Bottom && s.Side() != Align::Right;
  const bool up = towardStart != s.snapped_;
  // An arrow's base is heavier than its tip: the base sits half a pixel nearer the middle.
  const int arrowTop = by + 1 + (inner - arrowHeight + (up ? 0 : 1)) / 2;
  const QColor arrow = ToQColor(s.arrowColor_);
  const int inset = std::min(10, (bw - 2 * arrowWidth) / 4);
  if (bw >= 2 * arrowWidth + 8) {
    Arrow(p, bx + inset, arrowTop, arrowHeight, up, arrow);
    Arrow(p, bx + bw - inset - arrowWidth, arrowTop, arrowHeight, up, arrow);
  } else if (bw >= arrowWidth + 2) {
    Arrow(p, bx + (bw - arrowWidth) / 2, arrowTop, arrowHeight, up, arrow);
    return;
  }

  // Grip lines beside each arrow, on its inner side.
  const int lineTop = by + 1 + (inner > 2 ? 1 : 0);
  const int lineHeight = inner > 2 ? inner - 2 : inner;
  const int room = (bw - 2 * (inset + arrowWidth)) / 2 - 4;
  const int lines = std::clamp((room - 3) / 3, 0, 3);
  for (int i = 0; i < lines; ++i) {
    const int a = bx + inset + arrowWidth + 3 + 3 * i;
    const int b = bx + bw - inset - arrowWidth - 5 - 3 * i;
    for (int x : {a, b}) {
      p.fillRect(x, lineTop, 1, lineHeight, light);
      p.fillRect(x + 1, lineTop, 1, lineHeight, shadow);
    }
  }
}

// ------------------------------------------------------------ the splitter's window
// The members of the splitter that make and drive this widget.

Splitter::Splitter(Control* parent) : Control(qt::WindowFor(new SplitterWidget(this)), parent) {}

Splitter::~Splitter() {
  if (viewAlive_) static_cast<SplitterWidget*>(qt::WidgetOf(this))->Detach();
}

void Splitter::CursorChanged() {
  if (viewAlive_) static_cast<SplitterWidget*>(qt::WidgetOf(this))->UpdateCursor();
}

}  // namespace platform
