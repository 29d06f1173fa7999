// A picture button for the editor's and the order dialog's arrows: the plain picture, the highlighted one
// while the mouse is over it and the pressed one while it is held down; greyed out while disabled.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace wrenlow {

class ArrowButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Direction { kUp, kDown, kLeft, kRight };
  ArrowButton(Direction d, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  Direction direction() const { return direction_; }
  // Which picture is drawn now: "plain", "hover" or "pressed" (for tests and tool tips alike).
  QString pictureState() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  Direction direction_;
  QPixmap plain_, hover_, pressed_;
};

}  // namespace wrenlow
