/*
 * Builds pop-up lists from query rows or the visit history and turns the chosen entry into a move
 * of the target window. The Show functions return as soon as the list is up; the choice arrives
 * later through the `chosen` signal. Its handler holds a copy of the rows, so an entry number
 * still matches the list the user saw. The target is held as a plain pointer and must outlive the
 * pop-up.
 */
#include "family/nav_lists_qt.h"

#include "data/format/code_page.h"
#include "data/records.h"
#include "family/nav_popup_widget.h"

namespace wrenlow {

void NavLists::NavDropdown(const std::vector<NavRow>& curNav, int nbar, NavTarget* target) {
  if (!target || nbar < 1 || nbar > static_cast<int>(curNav.size())) return;
  target->NavGoto(curNav[nbar - 1].id_num);
}

void NavLists::HistNavProc(const std::vector<HistoryListItem>& curHistNav, int nbar, NavTarget* target) {
  if (!target || nbar < 1 || nbar > static_cast<int>(curHistNav.size())) return;
  // The entry is named by its `ord`, not by its row. When Choose yields no id, the window stays
  // where it is.
  std::optional<int64_t> id = target->NavHistory().Choose(curHistNav[nbar - 1].ord);
  if (id) target->NavHistoryGoto(*id);
}

NavPopup* NavLists::ShowRows(const std::vector<NavRow>& rows, NavTarget* target, QWidget* parent,
                             const QPoint& global_pos) {
  if (rows.empty()) return nullptr;
  std::vector<NavPopupItem> items;
  for (const NavRow& r : rows)
    items.push_back({QString::fromStdString(Cp1252ToUtf8(TrimRight(r.f_name))), r.a_flag});
  auto* pop = new NavPopup(items, 0, parent);
  // The pop-up is also the connection's context, so the handler and its copied rows go away with
  // it.
  QObject::connect(pop, &NavPopup::chosen, pop, [rows, target](int bar) { NavDropdown(rows, bar, target); });
  pop->ShowAt(global_pos);
  return pop;
}

NavPopup* NavLists::ShowHistory(NavTarget* target, QWidget* parent, const QPoint& global_pos) {
  std::vector<HistoryListItem> rows = target->NavHistory().ListItems();
  if (rows.empty()) return nullptr;
  std::vector<NavPopupItem> items;
  int current = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    items.push_back({QString::fromStdString(Cp1252ToUtf8(rows[i].text)), rows[i].current});
    // Entries count from 1, so 0 is left to mean none: if the second row is current, this gives 2.
    if (rows[i].current) current = static_cast<int>(i) + 1;
  }
  auto* pop = new NavPopup(items, current, parent, /*fixed_pitch=*/true);
  QObject::connect(pop, &NavPopup::chosen, pop, [rows, target](int bar) { HistNavProc(rows, bar, target); });
  pop->ShowAt(global_pos);
  return pop;
}

}  // namespace wrenlow
