// frmAddParents: both parents of one person (the child) typed at once with their marriage, saved in one
// step by the Add Parents rule; and the gate `AddParents` that decides whether the dialog may open.
#pragma once

#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

#include <cstdint>

#include "data/records.h"

class QPushButton;

namespace wrenlow {

struct AppState;

// The gate: opens a new dialog for child `n` (closing any open one) when the child has no parents
// recorded, or shows, through the Prompter, why not. Changes no global value.
void RunAddParentsGate(AppState& app, int64_t n);

class AddParentsDialog : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qlonglong childnumber READ childnumber)

 public:
  // `child_id` 0 is the hidden start-up dialog.
  AddParentsDialog(AppState& app, int64_t child_id, QWidget* parent = nullptr);

  qlonglong childnumber() const { return child_id_; }

  // Each activation: background, the child's row and the caption.
  void Activate();
  // The buttons. Save writes both parents, their marriage, numbers and family group, then closes; a box
  // the tables cannot hold is reported and nothing is written (the dialog stays open).
  void Save();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Row {
    QLineEdit *title, *f_name, *l_name, *sjn, *born, *b_where, *died, *d_where, *buried;
    QSpinBox* privacy;
  };
  QWidget* MakeParent(const QString& heading, char prefix, const QString& title_label, Row* row);
  QLineEdit* Box(const QString& name, int max_length);

  AppState& app_;
  int64_t child_id_;
  Person child_;  // curAddParent
  Row father_{}, mother_{};
  QLineEdit *married_, *m_where_, *ahnen_;
  QPushButton *save_, *cancel_;
};

}  // namespace wrenlow
