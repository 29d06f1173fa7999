#include "maintenance/merge_records.h"

#include <algorithm>
#include <string_view>

#include "data/table.h"
#include "maintenance/connect_child.h"

namespace wrenlow::maintenance {
namespace {

Prompt ErrorPrompt(std::vector<std::string> lines) {
  Prompt p;
  p.title = "Error";
  p.lines = std::move(lines);
  p.icon = PromptIcon::kStop;
  p.buttons = PromptButtons::kOk;
  p.default_answer = Answer::kOk;
  return p;
}

bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Stored texts are compared as the store compares them: trailing blanks do not count.
bool SameText(std::string_view a, std::string_view b) {
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
  return a == b;
}

Prompt Refusal(std::string line) { return ErrorPrompt({std::move(line), "Cannot Continue"}); }

bool ArePartners(const Database& db, int64_t a, int64_t b) {
  for (const Marriage& m : db.MarriagesAsGroom(a))
    if (m.b_num == b) return true;
  for (const Marriage& m : db.MarriagesAsBride(a))
    if (m.g_num == b) return true;
  return false;
}

// `a`, then `b` after a blank line, when b holds something a does not already say.
std::string Appended(const std::string& a, const std::string& b) {
  // Only equality of the whole texts is noticed; a text that merely contains the other is still
  // joined to it.
  if (Blank(b) || a == b) return a;
  if (Blank(a)) return b;
  return a + "\r\n\r\n" + b;
}

// Starts at 0, so a person without marriages gives 0 and the first one moved over becomes 1.
// Orders 1 and 3 give 3: gaps are not filled.
int64_t LastOrder(const std::vector<Marriage>& ms) {
  int64_t last = 0;
  for (const Marriage& m : ms) last = std::max(last, m.m_order);
  return last;
}

}  // namespace

// The order here fixes the row index: 0 is the title, 1 the first name, 8 the burial place.
// put_values in PlanMerge lists the fields in the same order; if only one list is reordered it
// still compiles, and values land in the wrong columns.
MergeValues MergeValuesOf(const Person& p) {
  return {p.title, p.f_name, p.l_name, p.sjn, p.dob, p.b_where, p.dod, p.d_where, p.buried};
}

MergeChoices ChooseAll(const MergeValues& values) {
  MergeChoices c;
  for (int i = 0; i < kMergeRows; ++i) c[i] = values[i];
  return c;
}

MergeSearch SearchMerge(const Database& db, int64_t n1, int64_t n2) {
  MergeSearch s;
  std::vector<std::string> last_failure;
  int64_t f1 = 0, m1 = 0, f2 = 0, m2 = 0;
  if (n1 > 0) s.rec1 = db.PersonById(n1);
  s.found1 = n1 > 0 && s.rec1.found();
  if (s.found1) {
    f1 = s.rec1.f_num;
    m1 = s.rec1.m_num;
  } else {
    s.rec1 = Person::Blank();
    last_failure = {"Record Number One not found"};
  }
  if (n2 > 0) s.rec2 = db.PersonById(n2);
  s.found2 = n2 > 0 && s.rec2.found();
  if (s.found2) {
    f2 = s.rec2.f_num;
    m2 = s.rec2.m_num;
  } else {
    s.rec2 = Person::Blank();
    last_failure = {"Record Number Two not found"};
  }
  // The same record twice has one father number, not two.
  const bool same = s.found1 && s.found2 && n1 == n2;
  if (!same && f1 > 0 && f2 > 0) last_failure = {"Discrepency Found: Two Father Numbers", "Cannot Continue"};
  if (!same && m1 > 0 && m2 > 0) last_failure = {"Discrepency Found: Two Mother Numbers", "Cannot Continue"};
  s.passed = last_failure.empty();
  if (!s.passed) s.error = ErrorPrompt(last_failure);
  // One record the other's ancestor, or the two partners: merged, a person would be their own parent,
  // child or spouse.
  if (s.found1 && s.found2 && !same) {
    std::string refusal;
    if (IsSelfOrAncestor(db, n1, n2))
      refusal = "Discrepency Found: Record " + std::to_string(n1) + " is an ancestor of Record " +
                std::to_string(n2);
    else if (IsSelfOrAncestor(db, n2, n1))
      refusal = "Discrepency Found: Record " + std::to_string(n2) + " is an ancestor of Record " +
                std::to_string(n1);
    else if (ArePartners(db, n1, n2))
      refusal = "Discrepency Found: The Two Records Are Partners in a Marriage";
    if (!refusal.empty()) {
      s.passed = false;
      s.error = Refusal(std::move(refusal));
    }
  }
  return s;
}

namespace {

// The changes of a merge by kind, gathered before they are put into the change set in their order.
struct MergeChanges {
  std::vector<Person> person_updates;
  std::vector<Marriage> marriage_updates;
  std::vector<CensusReturn> census_updates;
  std::vector<Notes> notes_updates, notes_appends;
  std::vector<std::pair<int64_t, uint64_t>> number_appends;
  std::vector<std::pair<int64_t, int64_t>> member_appends;
  std::vector<std::pair<TableId, RecNo>> deletes;
};

// Within each kind the order of the vector is kept, so PlanMerge decides by its pushes that the
// kept person leads the person updates and the dropped row's mark ends the set.
ChangeSet ToChangeSet(const MergeChanges& m) {
  ChangeSet set;
  for (const auto& [id, ahnen] : m.number_appends) set.AppendNumber(id, ahnen);
  for (const auto& [fam, id] : m.member_appends) set.AppendFamilyMember(fam, id);
  for (const Notes& n : m.notes_appends) set.AppendNotes(n);
  for (const Person& p : m.person_updates) set.UpdatePerson(p);
  for (const Marriage& mr : m.marriage_updates) set.UpdateMarriage(mr);
  for (const CensusReturn& c : m.census_updates) set.UpdateCensus(c);
  for (const Notes& n : m.notes_updates) set.UpdateNotes(n);
  for (const auto& [t, r] : m.deletes) set.SetDeleted(t, r, true);
  return set;
}

}  // namespace

namespace {

// The kept row's fields a merge may change, with the captions the message names them by.
std::vector<std::string> ChangedFields(const Person& before, const Person& after) {
  std::vector<std::string> out;
  auto text = [&out](const char* caption, std::string_view a, std::string_view b) {
    if (!SameText(a, b)) out.emplace_back(caption);
  };
  auto value = [&out](const char* caption, auto a, auto b) {
    if (a != b) out.emplace_back(caption);
  };
  text("Title", before.title, after.title);
  text("First Name", before.f_name, after.f_name);
  text("Last Name", before.l_name, after.l_name);
  text("sjn", before.sjn, after.sjn);
  text("Born", before.dob, after.dob);
  text("Where (born)", before.b_where, after.b_where);
  text("Died", before.dod, after.dod);
  text("Where (died)", before.d_where, after.d_where);
  text("Buried", before.buried, after.buried);
  value("Father", before.f_num, after.f_num);
  value("Mother", before.m_num, after.m_num);
  text("Sex", before.sex, after.sex);
  text("Full Title", before.fulltitle, after.fulltitle);
  value("Direct line", before.a_flag, after.a_flag);
  value("DNA match", before.dnamatch, after.dnamatch);
  value("Notable", before.notable, after.notable);
  value("Veteran", before.veteran, after.veteran);
  text("Verification", before.verifstat, after.verifstat);
  value("Privacy level", before.priv_lvl, after.priv_lvl);
  value("Order", before.ord, after.ord);
  value("Notes", before.ind_notes, after.ind_notes);
  return out;
}

// The kept row with the merged column: a chosen row takes the chosen value, a row never chosen keeps the
// kept row's value or, where that is blank, takes the other record's.
void PutMergedValues(const MergeChoices& merged, const Person& drop, Person* keep) {
  auto put = [&merged](int row, auto& field, const auto& other) {
    if (merged[row])
      field = *merged[row];
    else if (Blank(field))
      field = other;
  };
  put(0, keep->title, drop.title);
  put(1, keep->f_name, drop.f_name);
  put(2, keep->l_name, drop.l_name);
  put(3, keep->sjn, drop.sjn);
  put(4, keep->dob, drop.dob);
  put(5, keep->b_where, drop.b_where);
  put(6, keep->dod, drop.dod);
  put(7, keep->d_where, drop.d_where);
  put(8, keep->buried, drop.buried);
}

// The FAMGROUPS rows of group `fam` and of person `id`: the store gives groups by person, not their record
// numbers, so the table is read.
struct GroupRows {
  std::vector<FamilyMember> of_group;  // every row of the group, the person's own included
  std::vector<RecNo> of_person;        // every row naming the person (one in a sound tree)
};

GroupRows ReadGroupRows(const Database& db, int64_t fam, int64_t id) {
  GroupRows rows;
  const Table& t = db.GetTable(TableId::kFamGroups);
  const int fam_field = t.FieldIndex("FAM_NUM"), id_field = t.FieldIndex("ID_NUM");
  if (fam_field < 0 || id_field < 0) return rows;
  for (RecNo r = 1; r <= t.record_count(); ++r) {
    if (t.IsDeleted(r)) continue;
    const int64_t f = t.Integer(r, fam_field), i = t.Integer(r, id_field);
    if (i == id) rows.of_person.push_back(r);
    if (f == fam) rows.of_group.push_back(FamilyMember{r, f, i});
  }
  return rows;
}

}  // namespace

MergePlan PlanMerge(const Database& db, int64_t n1, int64_t n2, const MergeChoices& merged) {
  MergePlan plan;
  MergeChanges changes;
  plan.keep_id = std::min(n1, n2);
  plan.drop_id = std::max(n1, n2);
  // A record merged with itself: both sides show the same record, so no choice can change it.
  if (plan.keep_id == plan.drop_id) return plan;
  const Person before = db.PersonById(plan.keep_id);
  Person keep = before;
  const Person drop = db.PersonById(plan.drop_id);
  PutMergedValues(merged, drop, &keep);
  const int64_t k = plan.keep_id, d = plan.drop_id;
  auto own = [k, d](int64_t n) { return n == k || n == d; };

  // The kept row.
  if (keep.f_num <= 0) keep.f_num = drop.f_num;
  if (keep.m_num <= 0) keep.m_num = drop.m_num;
  if (own(keep.f_num)) keep.f_num = 0;
  if (own(keep.m_num)) keep.m_num = 0;
  keep.a_flag = keep.a_flag || drop.a_flag;
  keep.dnamatch = keep.dnamatch || drop.dnamatch;
  keep.notable = keep.notable || drop.notable;
  keep.veteran = keep.veteran || drop.veteran;
  if (Blank(keep.sex)) keep.sex = drop.sex;
  if (Blank(keep.fulltitle)) keep.fulltitle = drop.fulltitle;
  if (Blank(keep.verifstat)) keep.verifstat = drop.verifstat;
  if (keep.priv_lvl == 0) keep.priv_lvl = drop.priv_lvl;
  if (keep.ord == 0) keep.ord = drop.ord;
  keep.ind_notes = Appended(keep.ind_notes, drop.ind_notes);
  changes.person_updates.push_back(keep);
  plan.changed_fields = ChangedFields(before, keep);

  // Children of the larger record.
  std::vector<Person> children = db.ChildrenOfFather(d);
  for (const Person& c : db.ChildrenOfMother(d)) {
    if (std::none_of(children.begin(), children.end(), [&c](const Person& x) { return x.recno == c.recno; }))
      children.push_back(c);
  }
  for (Person c : children) {
    if (c.id_num == k) continue;  // the kept row is already planned (its parents were settled above)
    if (c.f_num == d) c.f_num = k;
    if (c.m_num == d) c.m_num = k;
    changes.person_updates.push_back(c);
  }

  // Marriages of the larger record, numbered on after the kept one's in the same role.
  int64_t next_groom = LastOrder(db.MarriagesAsGroom(k)), next_bride = LastOrder(db.MarriagesAsBride(k));
  std::vector<Marriage> moved = db.MarriagesAsGroom(d);
  for (const Marriage& m : db.MarriagesAsBride(d)) {
    if (std::none_of(moved.begin(), moved.end(), [&m](const Marriage& x) { return x.recno == m.recno; }))
      moved.push_back(m);
  }
  for (Marriage m : moved) {
    if (m.g_num == d) {
      m.g_num = k;
      m.m_order = ++next_groom;
    }
    if (m.b_num == d) {
      m.b_num = k;
      if (m.g_num != k) m.m_order = ++next_bride;
    }
    changes.marriage_updates.push_back(m);
  }

  // Ahnentafel numbers.
  for (const AhnenRow& r : db.NumbersOf(d)) {
    changes.number_appends.emplace_back(k, r.ahnen);
    changes.deletes.emplace_back(TableId::kAhnentafel, r.recno);
  }

  // Family groups: the kept record takes over the larger one's group; two groups become one.
  const int64_t keep_fam = db.FamilyOf(k), drop_fam = db.FamilyOf(d);
  if (drop_fam > 0) {
    const GroupRows rows = ReadGroupRows(db, drop_fam, d);
    for (RecNo r : rows.of_person) changes.deletes.emplace_back(TableId::kFamGroups, r);
    if (keep_fam == 0) {
      changes.member_appends.emplace_back(drop_fam, k);
    } else if (keep_fam != drop_fam) {
      // The other members of the larger record's group join the kept one's group with its returns and
      // notes, so that nobody is left in a group that lost them.
      for (const FamilyMember& m : rows.of_group) {
        if (m.id_num == d || m.id_num == k) continue;
        changes.deletes.emplace_back(TableId::kFamGroups, m.recno);
        changes.member_appends.emplace_back(keep_fam, m.id_num);
      }
      for (CensusReturn c : db.CensusOf(drop_fam)) {
        c.fam_num = keep_fam;
        changes.census_updates.push_back(c);
      }
      const Notes from = db.NotesOf(drop_fam);
      if (from.found()) {
        Notes to = db.NotesOf(keep_fam);
        if (to.found()) {
          to.histnotes = Appended(to.histnotes, from.histnotes);
          to.miscnotes = Appended(to.miscnotes, from.miscnotes);
          changes.notes_updates.push_back(to);
        } else {
          Notes n;
          n.fam_num = keep_fam;
          n.histnotes = from.histnotes;
          n.miscnotes = from.miscnotes;
          changes.notes_appends.push_back(n);
        }
        changes.deletes.emplace_back(TableId::kNotes, from.recno);
      }
    }
  }
  changes.deletes.emplace_back(TableId::kIndividuals, drop.recno);
  plan.changes = ToChangeSet(changes);
  return plan;
}

Status ApplyMerge(Database& db, const MergePlan& plan) { return db.Apply(plan.changes); }

}  // namespace wrenlow::maintenance
