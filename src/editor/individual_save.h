// Save of the editor's Individual page: the edited person's own INDIVIDUALS row.
// The window passes the boxes as typed (UTF-8); the rule converts, cuts blanks, checks every box, and only
// then writes. It always writes, changed or not.
#pragma once

#include <cstdint>
#include <string>

#include "data/database.h"
#include "editor/person_boxes.h"
#include "editor/save_outcome.h"

namespace wrenlow::editor {

struct IndividualBoxes : PersonBoxes {  // UTF-8, as typed
  std::string fulltitle;
  bool dnamatch = false;
};

struct IndividualSaveResult : SaveOutcome {
  Person person;  // the row as stored after the Save (re-read); the blank record when nothing was written
};

// Plan: the person's row with the boxes' values put in (texts cut, SEX by the choice, A_FLAG and the
// rest as stored). InvalidArgument with `*problem` when a box cannot be stored; NotFound when `edit_id`
// names no live person. Writes nothing.
Status PlanIndividualSave(const Database& db, int64_t edit_id, const IndividualBoxes& boxes, Person* planned,
                          Prompt* problem);

// Plan, then write the row (one change set) and read it back.
IndividualSaveResult SaveIndividual(Database& db, int64_t edit_id, const IndividualBoxes& boxes);

}  // namespace wrenlow::editor
