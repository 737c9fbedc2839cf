#pragma once
// Inside the platform layer only: the window of a Label, which paints its text and
// turns the mouse into the label's click, entry and exit notifications.

#include <QWidget>

namespace platform {

class Label;

class LabelWidget : public QWidget {
 public:
  explicit LabelWidget(Label* control);
  // The flags that place the text by the label's alignment and layout.
  int TextFlags() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  Label* control_;
  bool pressed_ = false;
};

}  // namespace platform
