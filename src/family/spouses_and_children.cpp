#include "family/spouses_and_children.h"

namespace wrenlow {

namespace {

// The children of the person `id` by the sex rule. The identifier is passed on its own so that a missing
// person record (blank, identifier 0) never matches the children whose parent field is 0.
std::vector<Person> ChildrenById(const Database& db, int64_t id) {
  if (id <= 0) return {};
  Person p = db.PersonById(id);
  return p.is_male() ? db.ChildrenOfFather(id) : db.ChildrenOfMother(id);
}

}  // namespace

std::vector<SpouseLink> SpousesOf(const Database& db, const Person& p) {
  std::vector<SpouseLink> out;
  if (p.id_num <= 0) return out;
  for (const Marriage& m : db.MarriagesOf(p)) {
    int64_t partner = Database::PartnerIn(m, p);
    if (partner <= 0) continue;
    Person s = db.PersonById(partner);
    if (!s.found()) continue;
    out.push_back({m, std::move(s)});
  }
  return out;
}

int DefaultSpouseIndex(const std::vector<SpouseLink>& spouses, bool a_flagpref) {
  if (spouses.empty()) return -1;
  if (a_flagpref) {
    for (size_t i = 0; i < spouses.size(); ++i) {
      if (spouses[i].spouse.a_flag) return static_cast<int>(i);
    }
  }
  return 0;
}

int64_t DefaultSpouseId(const Database& db, const Person& p, bool a_flagpref) {
  std::vector<SpouseLink> spouses = SpousesOf(db, p);
  int i = DefaultSpouseIndex(spouses, a_flagpref);
  return i < 0 ? 0 : spouses[static_cast<size_t>(i)].spouse.id_num;
}

Move ChildMove(const Database& db, int64_t id) {
  int64_t best = 0;
  for (const Person& c : ChildrenById(db, id)) {
    if (c.a_flag && (best == 0 || c.id_num < best)) best = c.id_num;
  }
  if (best > 0) return Move{best, ahnen::NavHint::kChild};
  return Move{id, ahnen::NavHint::kNone};
}

std::vector<NavRow> ChildListRows(const Database& db, int64_t id) {
  std::vector<NavRow> rows;
  for (const Person& c : ChildrenById(db, id)) {
    NavRow r;
    r.f_name = c.f_name;
    r.id_num = c.id_num;
    r.a_flag = c.a_flag;
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<NavRow> SpouseListRows(const Database& db, int64_t id) {
  std::vector<NavRow> rows;
  if (id <= 0) return rows;
  Person p = db.PersonById(id);
  p.id_num = id;  // a missing record still has its marriages looked up by its identifier
  for (const SpouseLink& l : SpousesOf(db, p)) {
    NavRow r;
    r.f_name = l.spouse.f_name;
    r.id_num = l.spouse.id_num;
    r.a_flag = l.spouse.a_flag;
    r.b_num = l.marriage.b_num;
    r.g_num = l.marriage.g_num;
    r.m_order = l.marriage.m_order;
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace wrenlow
