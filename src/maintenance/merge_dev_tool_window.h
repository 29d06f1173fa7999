// frmMergeDevTool: two person records side by side, a merged column built row by row from either side,
// Search (the checks) and Merge (writes the merged record). Modeless, centred when it opens.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "maintenance/merge_records.h"
#include "maintenance/record_number.h"

namespace wrenlow {

struct AppState;

class MergeDevToolWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MergeDevToolWindow(AppState& app, QWidget* parent = nullptr);

  QPushButton* mergeButton() const { return merge_; }

 protected:
  bool event(QEvent* e) override;

 private:
  void Search();
  void Merge();
  void Choose(int row, int side);  // side 1: "->" (record 1), 2: "<-" (record 2)
  void ShowRecord(int side, const Person& p);
  void ApplyColour();

  AppState& app_;
  QLineEdit* rec1_ = nullptr;
  QLineEdit* rec2_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* merge_ = nullptr;
  QLabel* values_[3][maintenance::kMergeRows] = {};  // record 1, merged, record 2
  // What each label shows, as stored (code page 1252, blanks included).
  maintenance::MergeValues shown_[3];
  // The merged rows the user filled with "->" or "<-"; the others keep the kept record's values.
  std::array<bool, maintenance::kMergeRows> chosen_ = {};
  int64_t searched1_ = 0, searched2_ = 0;  // the numbers of the last passing Search
};

}  // namespace wrenlow
