// frmLookUp, quick find: a modal dialog with a number box and "Find". Opened with exec(); when it closes
// (by a successful find or by its close box) result() is the value of app.current.id at that moment, which
// the caller assigns to current.id.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace wrenlow {

struct AppState;

class LookUpDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LookUpDialog(AppState& app, QWidget* parent = nullptr);

  // app.current.id when the dialog closed (or now, while it is open).
  int64_t result() const;

  // The "Find" button: looks the typed number up; see search/quick_find.h for the outcomes.
  void Find();

 protected:
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void ApplyColour();

  AppState& app_;
  QLabel* lbl1_;
  QLineEdit* txtText1_;
  QPushButton* cmdLookup_;
};

}  // namespace wrenlow
