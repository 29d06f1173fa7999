/*
 * Shows a frameless welcome window that a mouse press closes with the accepted result. The
 * constructor loads an optional picture from the given folder and fixes the window's size from it.
 * The paint handler later uses the same pixmap, or draws a plain panel when it is null.
 */
#include "shell/splash_window.h"

#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace wrenlow {

SplashWindow::SplashWindow(const std::filesystem::path& folder, QWidget* parent) : QDialog(parent) {
  setObjectName("frmSplash");
  setWindowTitle("Wrenlow 2.0");
  setWindowIcon(QIcon(":/imagesfiles/corvanesoft(32).svg"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setModal(true);
  const QString picture = QString::fromStdString((folder / "Splash.jpg").string());
  // A missing or unreadable picture leaves the pixmap null, which both the size below and
  // paintEvent test for.
  if (QFileInfo::exists(picture)) background_.load(picture);
  // Width and height are capped separately: a 1600 x 600 picture gives a 1000 x 600 window, and
  // paintEvent scales the picture to fill it.
  setFixedSize(background_.isNull() ? QSize(420, 260) : background_.size().boundedTo(QSize(1000, 700)));

  auto* title = new QLabel("Wrenlow 2.0", this);
  title->setObjectName("lblTitle");
  QFont tf = title->font();
  tf.setPointSize(24);
  tf.setBold(true);
  title->setFont(tf);
  auto* welcome = new QLabel(" Welcome", this);
  welcome->setObjectName("lblWelcome");
  QFont wf = welcome->font();
  wf.setPointSize(14);
  welcome->setFont(wf);
  auto* icon = new QLabel(this);
  icon->setPixmap(QIcon(":/imagesfiles/splash.svg").pixmap(64, 64));
  auto* v = new QVBoxLayout(this);
  v->addStretch(1);
  v->addWidget(icon, 0, Qt::AlignHCenter);
  v->addWidget(title, 0, Qt::AlignHCenter);
  v->addWidget(welcome, 0, Qt::AlignHCenter);
  // Equal stretches above and below keep the texts centred in height.
  v->addStretch(1);
  // Clicks on the texts reach the window.
  for (QLabel* l : {title, welcome, icon}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SplashWindow::mousePressEvent(QMouseEvent* e) {
  e->accept();
  accept();
}

void SplashWindow::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (!background_.isNull()) {
    p.drawPixmap(rect(), background_);
  } else {
    p.fillRect(rect(), QColor(0xF4, 0xF1, 0xE8));
    p.setPen(QColor(0x55, 0x6B, 0x2F));
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle at the right and
    // bottom, so it is shrunk to stay visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  QDialog::paintEvent(e);
}

void SplashWindow::showEvent(QShowEvent* e) {
  // Centres on the area free of panels. With 1920 x 1080 free from (0, 0), a 420 x 260 window goes
  // to (959 - 209, 539 - 129) = (750, 410).
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  QDialog::showEvent(e);
}

}  // namespace wrenlow
