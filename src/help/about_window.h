// frmAbout, "About": the version, the maker, a link to the maker's mail address (a new message with the
// subject "Wrenlow2") and "Check for update" (the update page in the web browser), both opened through the
// LinkOpener; a link that cannot be opened is reported through the Prompter. Modal, over the main window,
// without minimise and maximise buttons.
#pragma once

#include <QWidget>

class QLabel;

namespace wrenlow {

struct AppState;

class AboutWindow : public QWidget {
  Q_OBJECT
 public:
  explicit AboutWindow(AppState& app, QWidget* parent = nullptr);

  // The two links.
  void MailMaker();
  void CheckForUpdate();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ApplyColour();

  AppState& app_;
  QLabel* mail_ = nullptr;
  QLabel* update_ = nullptr;
};

}  // namespace wrenlow
