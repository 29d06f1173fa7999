// Save of the editor's Individual page: the edited person's own INDIVIDUALS row.
// The window passes the boxes as typed (UTF-8); the rule converts, cuts blanks, checks every box, and only
// then writes. It always writes, changed or not.
#pragma once

#include <cstdint>
#include <string>

#include "data/database.h"
#include "editor/save_outcome.h"

namespace wrenlow::editor {

struct IndividualBoxes {  // UTF-8, as typed
  std::string title, f_name, l_name, sjn, fulltitle, dob, b_where, dod, d_where, buried;
  std::string notes;     // Edit1 (IND_NOTES)
  char sex = 0;          // 'M' (Male chosen), 'F' (Female chosen), 0 (neither: SEX left as stored)
  int64_t priv_lvl = 0;  // spnPrivacyLvl
  bool dnamatch = false, notable = false, veteran = false;
  std::string verifstat;  // cboStatus' text; empty when none chosen
};

struct IndividualSaveResult : SaveOutcome {
  Person person;  // the row as stored after the Save (re-read); the blank record when nothing was written
};

// Plan: the person's row with the boxes' values put in (texts cut, SEX by the choice, A_FLAG and the
// rest as stored). InvalidArgument with `*problem` when a box cannot be stored; NotFound when `edit_id`
// names no live person. Writes nothing.
Status PlanIndividualSave(const Database& db, int64_t edit_id, const IndividualBoxes& boxes, Person* planned,
                          Prompt* problem);

// Plan, then write the row (UpdatePerson) and read it back.
IndividualSaveResult SaveIndividual(Database& db, int64_t edit_id, const IndividualBoxes& boxes);

}  // namespace wrenlow::editor
