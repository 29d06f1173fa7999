#include "editor/add_parents.h"

#include "data/ahnentafel.h"
#include "data/change_set.h"
#include "editor/box_text.h"
#include "editor/editor_data.h"

namespace wrenlow::editor {

namespace {

Prompt Info(std::string title, std::vector<std::string> lines) {
  return Prompt{std::move(title), std::move(lines), PromptIcon::kInformation, PromptButtons::kOk,
                Answer::kOk};
}

Prompt AlreadyEntered() { return Info("Stop", {"One or both parents are already entered."}); }

// Reads one parent's boxes into a new person row; the first box that fails is kept in `r`.
Person ParentRow(BoxReader& r, const ParentBoxes& b, const char* who) {
  const std::string w = std::string(who) + "'s ";
  const LifeLabels labels{w + "Title", w + "First Name",   w + "Last Name", w + "Sr. / Jr. / III / IV",
                          w + "Born",  w + "Where (Born)", w + "Died",      w + "Where (Died)",
                          w + "Buried"};
  Person p = Person::Blank();
  TakeNames(r, b, labels, &p);
  TakeDates(r, b, labels, &p);
  p.priv_lvl = b.priv_lvl;
  return p;
}

}  // namespace

AddParentsGateDecision AddParentsGate(const Database& db, int64_t n) {
  AddParentsGateDecision d;
  if (n < 1) {
    d.prompts.push_back(Info("Error", {"You need to select an individual first."}));
    return d;
  }
  Person child = db.PersonById(n);
  if (!child.found()) {
    // Parents for nobody would be two persons linked to no one.
    d.prompts.push_back(
        Info("Error", {"There is no individual with record number " + std::to_string(n) + "."}));
    return d;
  }
  if (child.f_num < 1 && child.m_num < 1) {
    d.open = true;
    return d;
  }
  if (child.f_num >= 1 && !db.HasPerson(child.f_num)) {
    d.prompts.push_back(Info(
        "Dataset Integrity Issue",
        {"Individual record references F_NUM(" + std::to_string(child.f_num) + ")", "Record doesn't exist"}));
  }
  if (child.m_num >= 1 && !db.HasPerson(child.m_num)) {
    d.prompts.push_back(Info(
        "Dataset Integrity Issue",
        {"Individual record references M_NUM(" + std::to_string(child.m_num) + ")", "Record doesn't exist"}));
  }
  d.prompts.push_back(AlreadyEntered());
  return d;
}

std::string AddParentsCaption(const Person& child) { return "Add Parents for " + NameLine(child); }

AddParentsResult SaveAddParents(Database& db, int64_t child_id, const AddParentsBoxes& boxes) {
  AddParentsResult res;
  Person child;
  if (!LookUpPerson(db, child_id, &child, &res)) return res;
  if (child.f_num >= 1 || child.m_num >= 1) {
    // Parents were linked by another window while the dialog was open; overwriting them would lose links.
    res.problem = AlreadyEntered();
    res.status = Status::InvalidArgument(res.problem.lines[0]);
    return res;
  }

  // Everything is checked before the first write.
  BoxReader r;
  Person father = ParentRow(r, boxes.father, "Father");
  Person mother = ParentRow(r, boxes.mother, "Mother");
  Marriage m = Marriage::Blank();
  m.dom = r.Take("Date of Marriage", boxes.dom, width::kDom);
  m.m_where = r.Take("Place of Marriage", boxes.m_where, width::kMWhere);
  if (Refused(r, &res)) return res;
  std::vector<std::pair<uint64_t, uint64_t>> numbers;  // (father's, mother's) for each number of the child
  for (uint64_t a : db.NumberValuesOf(child_id)) {
    uint64_t fn = 0, mn = 0;
    Status s = ahnen::FatherOf(a, &fn);
    if (s.ok()) s = ahnen::MotherOf(a, &mn);
    if (!s.ok()) {
      res.status = s;
      res.problem =
          Prompt{"Cannot Add Parents",
                 {"The Ahnentafel number " + std::to_string(a) + " is too large to give its parents numbers.",
                  "Nothing was saved."},
                 PromptIcon::kStop,
                 PromptButtons::kOk,
                 Answer::kOk};
      return res;
    }
    numbers.emplace_back(fn, mn);
  }

  const int64_t h = db.HighestPersonId();
  father.id_num = h + 1;
  father.sex = "M";
  father.a_flag = child.a_flag;
  mother.id_num = h + 2;
  mother.sex = "F";
  mother.a_flag = child.a_flag;
  m.g_num = father.id_num;
  m.b_num = mother.id_num;
  m.m_order = 1;

  child.f_num = father.id_num;
  child.m_num = mother.id_num;
  // The child's links, the parents, their marriage, numbers and family group are one change set: a crash
  // or a power cut leaves all of them or none.
  ChangeSet set;
  set.UpdatePerson(child);
  set.AppendPerson(father);
  set.AppendPerson(mother);
  set.AppendMarriage(m);
  for (const auto& [father_number, mother_number] : numbers) {
    set.AppendNumber(father.id_num, father_number);
    set.AppendNumber(mother.id_num, mother_number);
  }
  int64_t fam = 0;
  if (child.a_flag) {
    fam = db.HighestFamNum() + 1;
    set.AppendFamilyMember(fam, father.id_num);
    set.AppendFamilyMember(fam, mother.id_num);
  }
  Status s = db.Apply(set);
  if (!s.ok()) {
    SetStoreFailure(s, &res);
    return res;
  }
  res.written = true;
  res.father_id = father.id_num;
  res.mother_id = mother.id_num;
  res.fam_num = fam;
  return res;
}

}  // namespace wrenlow::editor
