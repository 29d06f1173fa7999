// Adding both parents of one person at once: the gate that decides whether the dialog may open, the
// dialog's caption, and its Save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "editor/person_boxes.h"
#include "editor/save_outcome.h"
#include "shell/prompter.h"

namespace wrenlow::editor {

struct AddParentsGateDecision {
  bool open = false;            // open the dialog for the child (after closing any open one)
  std::vector<Prompt> prompts;  // otherwise: show these, in order (each OK only)
};

// n < 1: "You need to select an individual first." titled "Error". n naming no live person: "There is no
// individual with record number <n>." titled "Error". Both F_NUM and M_NUM < 1: open. Otherwise one
// "Dataset Integrity Issue" prompt for each of F_NUM, M_NUM that is 1 or more and names no person
// ("Individual record references F_NUM(<n>)" / "Record doesn't exist"), then "One or both parents are
// already entered." titled "Stop". Every prompt has the information icon. Never writes.
AddParentsGateDecision AddParentsGate(const Database& db, int64_t n);

// "Add Parents for " followed by the child's name line (title when present, first, last, suffix when
// present, single blanks), code page 1252.
std::string AddParentsCaption(const Person& child);

struct ParentBoxes : LifeBoxes {  // UTF-8, as typed
  int64_t priv_lvl = 0;
};
struct AddParentsBoxes {
  ParentBoxes father, mother;
  std::string dom, m_where;  // txtMarried, txtMWhere
};

struct AddParentsResult : SaveOutcome {
  int64_t father_id = 0, mother_id = 0;
  int64_t fam_num = 0;  // the new couple's group; 0 when the child is not on the direct line
};

// Writes, in this order: the child's F_NUM/M_NUM (h + 1, h + 2 with h the highest live ID_NUM, read once),
// the father's row (SEX "M"), the mother's row (SEX "F"), both with the child's A_FLAG and their privacy,
// the MARRIAGES row (G_NUM father, B_NUM mother, M_ORDER 1), for each of the child's numbers a in stored
// order (father, 2a) then (mother, 2a + 1), and, only when the child's A_FLAG is true, a new family group
// (highest FAM_NUM + 1) with both parents.
// Refused with nothing written: a box that cannot be stored (InvalidArgument, `problem`); a child's number
// whose parents' numbers would not fit in 64 bits (InvalidArgument, problem titled "Cannot Add Parents");
// a child that is no live person (NotFound) or that has gained a parent since the gate let the dialog open
// (InvalidArgument, "One or both parents are already entered." titled "Stop").
AddParentsResult SaveAddParents(Database& db, int64_t child_id, const AddParentsBoxes& boxes);

}  // namespace wrenlow::editor
