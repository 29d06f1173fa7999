/*
 * Links a child to a father and a mother in two steps. SearchConnect only reads: it looks up the
 * three persons and collects every objection as a line of text, which Report turns into a message.
 * ConnectChild then writes the link and does not repeat those checks, so the search has to come
 * first.
 */
#include "maintenance/connect_child.h"

#include <unordered_set>

#include "data/change_set.h"

namespace wrenlow::maintenance {

Prompt ConnectSearch::Report() const {
  Prompt p;
  p.title = "Error Report";
  // The heading, two carriage returns, then every line ended by a carriage return.
  p.lines = {"One or more inconsistencies were found:", ""};
  p.lines.insert(p.lines.end(), lines.begin(), lines.end());
  p.lines.push_back("");
  p.icon = PromptIcon::kStop;
  p.buttons = PromptButtons::kOk;
  p.default_answer = Answer::kOk;
  return p;
}

Prompt ConnectDonePrompt() {
  Prompt p;
  p.title = "Confirmation";
  p.lines = {"Done"};
  p.icon = PromptIcon::kInformation;
  p.buttons = PromptButtons::kOk;
  p.default_answer = Answer::kOk;
  return p;
}

// Climbs from `of` through both parents with a stack of ids still to visit. `seen` makes the walk
// end even if the stored parent links form a loop, and it visits a shared ancestor only once.
bool IsSelfOrAncestor(const Database& db, int64_t person, int64_t of) {
  if (person <= 0 || of <= 0) return false;
  std::unordered_set<int64_t> seen;
  std::vector<int64_t> todo = {of};
  while (!todo.empty()) {
    const int64_t id = todo.back();
    todo.pop_back();
    if (id <= 0 || !seen.insert(id).second) continue;
    if (id == person) return true;
    const Person p = db.PersonById(id);
    if (!p.found()) continue;
    todo.push_back(p.f_num);
    todo.push_back(p.m_num);
  }
  return false;
}

// Does not stop at the first problem, so one report can name them all; empty `lines` means no
// objection. `change_existing` silences only the two "already entered" lines.
ConnectSearch SearchConnect(const Database& db, int64_t father, int64_t mother, int64_t child,
                            bool change_existing) {
  ConnectSearch s;
  s.father = s.mother = s.child = Person::Blank();
  if (father > 0) s.father = db.PersonById(father);
  s.found_father = father > 0 && s.father.found();
  if (!s.found_father) {
    s.father = Person::Blank();
    s.lines.push_back("Father's record not found");
  } else if (s.father.sex.empty() || s.father.sex[0] != 'M') {
    s.lines.push_back("Error - father's sex");
  }
  if (mother > 0) s.mother = db.PersonById(mother);
  s.found_mother = mother > 0 && s.mother.found();
  if (!s.found_mother) {
    s.mother = Person::Blank();
    s.lines.push_back("Mother's record not found");
  } else if (s.mother.sex.empty() || s.mother.sex[0] != 'F') {
    s.lines.push_back("Error - mother's sex");
  }
  if (child > 0) s.child = db.PersonById(child);
  s.found_child = child > 0 && s.child.found();
  if (!s.found_child) {
    s.child = Person::Blank();
    s.lines.push_back("Child's record not found");
  } else {
    if (s.child.f_num > 0 && !change_existing) s.lines.push_back("Child's father already entered");
    if (s.child.m_num > 0 && !change_existing) s.lines.push_back("Child's mother already entered");
    if (s.child.a_flag) {
      s.lines.push_back("Child flagged as direct ancestor.");
      s.lines.push_back("(to continue would cause ahnentafel issues at this time)");
    }
  }
  bool married = false;
  for (const Marriage& m : db.MarriagesAsGroom(father)) {
    if (m.b_num == mother) {
      married = true;
      break;
    }
  }
  if (!married) s.lines.push_back("No marriage/relationship found for parents");
  // Guards against a loop in the tree. With child 5 and father 3, whose own father is 5, the walk
  // from 3 reaches 5 and the line is added. A parent not found is passed as 0, which gives false.
  if (s.found_child && (IsSelfOrAncestor(db, child, s.found_father ? father : 0) ||
                        IsSelfOrAncestor(db, child, s.found_mother ? mother : 0))) {
    s.lines.push_back("Child cannot be an ancestor of its own parents");
  }
  return s;
}

Status ConnectChild(Database& db, int64_t father, int64_t mother, int64_t child) {
  Person c = child > 0 ? db.PersonById(child) : Person::Blank();
  if (!c.found())
    return Status::NotFound("There is no individual with record number " + std::to_string(child));
  // Both parents are replaced together, whatever was stored before; the other fields go back as
  // they were read.
  c.f_num = father;
  c.m_num = mother;
  ChangeSet set;
  set.UpdatePerson(c);
  return db.Apply(set);
}

}  // namespace wrenlow::maintenance
