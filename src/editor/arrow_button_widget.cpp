/*
 * Draws an arrow button from up to three pictures, loaded once in the constructor and chosen at
 * each repaint by pictureState. Entering and leaving with the mouse only request a repaint; the
 * state is not stored but read from the button at that moment. If no picture could be loaded,
 * paintEvent draws a triangle in the button's direction instead.
 */
#include "editor/arrow_button_widget.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include "editor/editor_pictures_qt.h"

namespace wrenlow {

namespace {
const QSize kPicture(28, 28);

QString Letter(ArrowButton::Direction d) {
  switch (d) {
    case ArrowButton::Direction::kUp:
      return QStringLiteral("u");
    case ArrowButton::Direction::kDown:
      return QStringLiteral("d");
    case ArrowButton::Direction::kLeft:
      return QStringLiteral("l");
    case ArrowButton::Direction::kRight:
      return QStringLiteral("r");
  }
  // Reached only by a value outside the four directions; the up arrow then stands in.
  return QStringLiteral("u");
}
}  // namespace

ArrowButton::ArrowButton(Direction d, QWidget* parent) : QAbstractButton(parent), direction_(d) {
  const QString l = Letter(d);
  plain_ = EditorPicture(QStringLiteral("arrow") + l, kPicture);
  hover_ = EditorPicture(QStringLiteral("arrow") + l + QStringLiteral("_o"), kPicture);
  pressed_ = EditorPicture(QStringLiteral("arrow") + l + QStringLiteral("_d"), kPicture);
  // The order of these two lines matters: a missing pressed picture falls back to the hover one,
  // which may itself have just become the plain one.
  if (hover_.isNull()) hover_ = plain_;
  if (pressed_.isNull()) pressed_ = hover_;
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The 28 pixel picture plus 6 makes 34, which leaves the 3 pixel margin that paintEvent takes off
// on each side.
QSize ArrowButton::sizeHint() const { return kPicture + QSize(6, 6); }

QString ArrowButton::pictureState() const {
  // Tested before the mouse position, because a button held down usually has the mouse over it
  // too.
  if (isDown()) return QStringLiteral("pressed");
  if (underMouse()) return QStringLiteral("hover");
  return QStringLiteral("plain");
}

void ArrowButton::enterEvent(QEnterEvent* e) {
  QAbstractButton::enterEvent(e);
  update();
}

void ArrowButton::leaveEvent(QEvent* e) {
  QAbstractButton::leaveEvent(e);
  update();
}

void ArrowButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QString state = pictureState();
  const QPixmap& pm = state == QLatin1String("pressed") ? pressed_
                      : state == QLatin1String("hover") ? hover_
                                                        : plain_;
  const QRect r = rect().adjusted(3, 3, -3, -3);
  if (!pm.isNull()) {
    QPixmap shown = pm;
    if (!isEnabled()) {
      QStyleOption opt;
      opt.initFrom(this);
      // The greyed picture is made from a copy for this repaint, so the stored ones keep their
      // colours.
      shown = style()->generatedIconPixmap(QIcon::Disabled, pm, &opt);
    }
    // Centres the picture: in a button 40 wide, r is 34 wide and the picture moves right by (34 -
    // 28) / 2 = 3.
    p.drawPixmap(
        r.topLeft() + QPoint((r.width() - kPicture.width()) / 2, (r.height() - kPicture.height()) / 2),
        shown);
  } else {
    // No picture in the images folder: draw a plain triangle so the button still reads as an arrow.
    QColor c = isEnabled() ? (state == QLatin1String("plain") ? QColor(40, 70, 140) : QColor(20, 110, 220))
                           : QColor(160, 160, 160);
    QPainterPath path;
    const QRectF f = QRectF(r).adjusted(4, 4, -4, -4);
    switch (direction_) {
      case Direction::kUp:
        path.moveTo(f.center().x(), f.top());
        path.lineTo(f.bottomRight());
        path.lineTo(f.bottomLeft());
        break;
      case Direction::kDown:
        path.moveTo(f.topLeft());
        path.lineTo(f.topRight());
        path.lineTo(f.center().x(), f.bottom());
        break;
      case Direction::kLeft:
        path.moveTo(f.left(), f.center().y());
        path.lineTo(f.topRight());
        path.lineTo(f.bottomRight());
        break;
      case Direction::kRight:
        path.moveTo(f.topLeft());
        path.lineTo(f.right(), f.center().y());
        path.lineTo(f.bottomLeft());
        break;
    }
    path.closeSubpath();
    p.fillPath(path, c);
  }
  // Comes last so that the focus frame lies on top of the picture or triangle.
  if (hasFocus()) {
    QStyleOptionFocusRect fr;
    fr.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, this);
  }
}

}  // namespace wrenlow
