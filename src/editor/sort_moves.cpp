/*
 * Builds the order list of a person and moves one entry by one place. MoveUp and MoveDown both
 * lead to Move, which loads the list afresh, finds the neighbour and passes both rows to
 * WriteMove, where the changes are planned in one ChangeSet and applied together. A row index
 * counts only against the list as it stands at that moment, so callers should read the list again
 * after a move. The list is not renumbered as a whole: people other than the two involved keep
 * their numbers.
 */
#include "editor/sort_moves.h"

#include <algorithm>

#include "data/change_set.h"
#include "editor/editor_data.h"

namespace wrenlow::editor {

namespace {

// Sets `order` in every MARRIAGES row that joins the person and the partner.
void PlanPairOrder(const Database& db, const Person& person, int64_t partner_id, int64_t order,
                   ChangeSet* set) {
  for (Marriage m : db.MarriagesOf(person)) {
    if (Database::PartnerIn(m, person) != partner_id) continue;
    m.m_order = order;
    set->UpdateMarriage(m);
  }
}

// Only plans the change. A missing child returns NotFound before WriteMove reaches Apply, so
// neither of the two orders is written.
Status PlanChildOrder(const Database& db, int64_t child_id, int64_t order, ChangeSet* set) {
  Person c = db.PersonById(child_id);
  if (!c.found()) return Status::NotFound("individuals: no person " + std::to_string(child_id));
  c.ord = order;
  set->UpdatePerson(c);
  return Status::OK();
}

// The moved entry gets `moved_order` and the neighbour `neighbour_order`, in one change set.
Status WriteMove(Database& db, SortKind kind, const Person& person, const SortRow& moved, int64_t moved_order,
                 const SortRow& neighbour, int64_t neighbour_order) {
  ChangeSet set;
  if (kind == SortKind::kPartners) {
    PlanPairOrder(db, person, moved.id, moved_order, &set);
    PlanPairOrder(db, person, neighbour.id, neighbour_order, &set);
  } else {
    WRENLOW_RETURN_IF_ERROR(PlanChildOrder(db, moved.id, moved_order, &set));
    WRENLOW_RETURN_IF_ERROR(PlanChildOrder(db, neighbour.id, neighbour_order, &set));
  }
  return db.Apply(set);
}

Status Move(Database& db, SortKind kind, int64_t person_id, size_t row, bool up, size_t* selected) {
  *selected = row;
  SortList list = LoadSortList(db, kind, person_id);
  // Covers an empty list as well as an index left over from a longer one.
  if (row >= list.rows.size()) return Status::OK();
  if (up && row == 0) return Status::OK();
  if (!up && row + 1 >= list.rows.size()) return Status::OK();
  Person person = db.PersonById(person_id);
  const SortRow& moved = list.rows[row];
  const SortRow& neighbour = list.rows[up ? row - 1 : row + 1];
  // Orders 0, 5, 9 with row 0 moving down: 0 counts as 1, so the moved entry gets 2, the neighbour
  // gets 1 and the third keeps 9. The floor of 1 also keeps i - 1 from going below 0.
  int64_t i = std::max<int64_t>(moved.order, 1);
  // An error returns from here, before *selected changes, so the caller keeps the old row.
  WRENLOW_RETURN_IF_ERROR(WriteMove(db, kind, person, moved, up ? i - 1 : i + 1, neighbour, i));
  *selected = up ? row - 1 : row + 1;
  return Status::OK();
}

}  // namespace

// On false *kind is left unset, so the result must be checked before using it.
bool SortKindFromCode(char code, SortKind* kind) {
  if (code == 'S')
    *kind = SortKind::kPartners;
  else if (code == 'C')
    *kind = SortKind::kChildren;
  else
    return false;
  return true;
}

SortList LoadSortList(const Database& db, SortKind kind, int64_t person_id) {
  SortList list;
  // An id of zero or less skips the lookup and uses a blank person. Caption and headers are filled
  // in regardless.
  Person person = person_id > 0 ? db.PersonById(person_id) : Person::Blank();
  if (kind == SortKind::kPartners) {
    list.caption = "Spouses";
    list.header1 = "Name";
    list.header2 = "Date of Marriage";
    // A couple with two marriages gives two rows with the same partner id.
    for (const PartnerRow& pr : LoadPartners(db, person)) {
      SortRow r;
      r.name = NameLine(pr.partner);
      r.date = TrimRight(pr.marriage.dom);
      r.id = pr.partner.id_num;
      r.order = pr.marriage.m_order;
      r.b_num = pr.marriage.b_num;
      r.g_num = pr.marriage.g_num;
      list.rows.push_back(std::move(r));
    }
  } else {
    list.caption = "Children";
    list.header1 = "First & Middle Name(s)";
    list.header2 = "Date of Birth";
    if (person.found()) {
      for (const Person& c : db.ChildrenOf(person)) {
        SortRow r;
        r.name = TrimRight(c.f_name);
        r.date = TrimRight(c.dob);
        r.id = c.id_num;
        r.order = c.ord;
        list.rows.push_back(std::move(r));
      }
    }
  }
  return list;
}

Status MoveUp(Database& db, SortKind kind, int64_t person_id, size_t row, size_t* selected) {
  return Move(db, kind, person_id, row, /*up=*/true, selected);
}

Status MoveDown(Database& db, SortKind kind, int64_t person_id, size_t row, size_t* selected) {
  return Move(db, kind, person_id, row, /*up=*/false, selected);
}

}  // namespace wrenlow::editor
