// frmSplash: the modal, always-on-top splash without title bar, centred, showing "Wrenlow 2.0" and
// " Welcome" over the optional picture Splash.jpg of the working folder. A click on it closes it.
#pragma once

#include <QDialog>

#include <filesystem>

namespace wrenlow {

class SplashWindow : public QDialog {
  Q_OBJECT
 public:
  // `folder` is where Splash.jpg is looked for (without it the background is plain).
  explicit SplashWindow(const std::filesystem::path& folder, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  QPixmap background_;
};

}  // namespace wrenlow
