// The list procedures shared by the main window and the pedigree views: NavDropdown (a choice from the
// child or spouse list) and HistNavProc (a choice from the history list), and the showing of those lists.
#pragma once

#include <QPoint>

#include <cstdint>
#include <vector>

#include "family/spouses_and_children.h"
#include "family/visit_history.h"

class QWidget;

namespace wrenlow {

class NavPopup;

// A window served by the lists (frmMain, frmPedPageView, frmPedPageViewLg).
class NavTarget {
 public:
  virtual ~NavTarget() = default;
  // NavDropdown's move to `id`: the main window sets current.id and rebuilds; a pedigree view runs `goto`.
  virtual void NavGoto(int64_t id) = 0;
  // The window's history (curNavHistory / curPedHistory).
  virtual VisitHistory& NavHistory() = 0;
  // After HistNavProc made an entry current: the main window sets current.id to `id` and rebuilds; a
  // pedigree view sets its base person and runs its activate.
  virtual void NavHistoryGoto(int64_t id) = 0;
};

class NavLists {
 public:
  // NavDropdown: takes row `nbar` (1-based) of `curNav` and moves `target` to its person. A row number
  // outside the rows does nothing.
  static void NavDropdown(const std::vector<NavRow>& curNav, int nbar, NavTarget* target);
  // HistNavProc: takes row `nbar` (1-based) of `curHistNav`, makes its entry current in the target's
  // history (which is not otherwise changed) and moves the target there. Out of range: nothing.
  static void HistNavProc(const std::vector<HistoryListItem>& curHistNav, int nbar, NavTarget* target);

  // Shows a child or spouse list at `global_pos`; a choice runs NavDropdown. Empty rows: no list, nullptr.
  static NavPopup* ShowRows(const std::vector<NavRow>& rows, NavTarget* target, QWidget* parent,
                            const QPoint& global_pos);
  // Shows the history list of `target` at `global_pos`, newest first, the current entry bold italic and
  // pre-selected; a choice runs HistNavProc. Empty history: no list, nullptr.
  static NavPopup* ShowHistory(NavTarget* target, QWidget* parent, const QPoint& global_pos);
};

}  // namespace wrenlow
