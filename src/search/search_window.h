// frmSearch, full search: four input boxes, "Fuzzy Search", the result grid, the details of the selected
// person, "Go" (makes that person the main window's current person) and a double-click that opens the
// person in the record editor. Modeless and single-instance (the registry's rule); the search itself is
// search/full_search.h.
#pragma once

#include <QWidget>

#include <cstdint>

#include "search/full_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace wrenlow {

struct AppState;
class SearchResultModel;

class SearchWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SearchWindow(AppState& app, QWidget* parent = nullptr);

  // cmdSearch: empties the details and lists the matches of the four boxes (all blank: nothing changes).
  void Search();
  // cmdClear: empties the four boxes; the grid and the details stay.
  void Clear();
  // loaddetail: shows the details of the grid's row `row` and remembers that person for "Go".
  void LoadDetail(int row);
  // cmdGo: makes the person whose details were shown last the main window's current person.
  void Go();
  // editdetail: opens the record editor on the person of the details, when the details are not empty.
  void EditDetail();

  SearchResultModel* model() const { return model_; }

 protected:
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ApplyColour();
  void ApplyResize();

  AppState& app_;
  QLineEdit *txtRecNo_, *txtFNAME_, *txtLNAME_, *txtTitle_;
  QLabel *lblRecNo_, *lblFNAME_, *lblLNAME_, *lblTitle_;
  QCheckBox* chkFuzzy_;
  QPushButton *cmdSearch_, *cmdClear_, *cmdGo_, *cmdClose_;
  QTableView* grid_;  // Grid1
  SearchResultModel* model_;
  QLabel* lblDetail_;
  QLabel* image1_;         // the help picture
  SearchCache cache_;      // the name orders, kept between searches
  int64_t detail_id_ = 0;  // the person whose details were shown last; 0 while none has been
  bool shown_once_ = false;
};

}  // namespace wrenlow
