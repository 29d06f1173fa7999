// frmSort, the order dialog: the edited person's partners ("S") or children ("C") in a two-column list;
// the up and down buttons move the selected entry one place, writing M_ORDER or ORD at once. Closing it
// makes the record editor reload its working data.
#pragma once

#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <cstdint>

#include "editor/sort_moves.h"

namespace wrenlow {

struct AppState;
class ArrowButton;

class SortDialog : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString cForm READ cForm)
  Q_PROPERTY(qlonglong nWhatNum READ nWhatNum)

 public:
  // `kind` 'S' (partners) or 'C' (children); 0 for the hidden start-up dialog, which shows an empty list.
  SortDialog(AppState& app, char kind, int64_t person_id, QWidget* parent = nullptr);

  QString cForm() const { return kind_ ? QString(QLatin1Char(kind_)) : QString(); }
  qlonglong nWhatNum() const { return person_id_; }

  // Reads the list again for its kind and shows it from its first row (each activation).
  void Reload();
  // The buttons.
  void MoveUp();
  void MoveDown();
  // The selected row (0-based), -1 when none.
  int selectedRow() const;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // Moves the selected row with `move` (MoveUp or MoveDown), reports a failed write, selects the moved row.
  using MoveFn = Status (*)(Database&, editor::SortKind, int64_t, size_t, size_t*);
  void Move(MoveFn move);
  void Show(int select);
  bool Kind(editor::SortKind* k) const;

  AppState& app_;
  char kind_;
  int64_t person_id_;
  QTableWidget* grid_;
  ArrowButton *up_, *down_;
  QPushButton* close_;
};

}  // namespace wrenlow
