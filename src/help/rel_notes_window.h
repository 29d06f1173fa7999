// frmRelNotes, "Release Notes": the maker's logo, who to write to, and the release notes in a read-only
// text box. Modal, over the main window, without minimise and maximise buttons; its background is the
// window colour of the preferences, taken each time it becomes active.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace wrenlow {

struct AppState;

class RelNotesWindow : public QWidget {
  Q_OBJECT
 public:
  explicit RelNotesWindow(AppState& app, QWidget* parent = nullptr);

  QString text() const;

 protected:
  bool event(QEvent* e) override;

 private:
  void Refresh();

  AppState& app_;
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace wrenlow
