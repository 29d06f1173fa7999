// The boxes of a person that the Individual page, the Children page and the Add Parents dialog share, and
// their conversion into a person's row.
#pragma once

#include <cstdint>
#include <string>

#include "data/records.h"
#include "editor/box_text.h"

namespace wrenlow::editor {

// Name, birth, death and burial boxes, UTF-8 as typed.
struct LifeBoxes {
  std::string title, f_name, l_name, sjn, dob, b_where, dod, d_where, buried;
};

// The names the user sees for those boxes, used to name a box that cannot be stored.
struct LifeLabels {
  std::string title, f_name, l_name, sjn, dob, b_where, dod, d_where, buried;
};

// A person's boxes on the Individual and Children pages.
struct PersonBoxes : LifeBoxes {
  std::string notes;     // Edit1 (IND_NOTES)
  char sex = 0;          // 'M' (Male chosen), 'F' (Female chosen), 0 (neither: SEX left as stored)
  int64_t priv_lvl = 0;  // spnPrivacyLvl
  bool notable = false, veteran = false;
  std::string verifstat;  // cboStatus' text; empty when none chosen
};

// TITLE, F_NAME, L_NAME and SJN of `*p` from the boxes, converted and cut by `r`.
void TakeNames(BoxReader& r, const LifeBoxes& b, const LifeLabels& labels, Person* p);
// DOB, B_WHERE, DOD, D_WHERE and BURIED of `*p` from the boxes, converted and cut by `r`.
void TakeDates(BoxReader& r, const LifeBoxes& b, const LifeLabels& labels, Person* p);
// IND_NOTES of `*p` from the notes box ("Notes"); returns the converted "Status" box for PutChoices.
std::string TakeNotesAndStatus(BoxReader& r, const PersonBoxes& b, Person* p);
// SEX (only when an option is chosen), PRIV_LVL, NOTABLE, VETERAN and VERIFSTAT (`status`) of `*p`.
void PutChoices(const PersonBoxes& b, const std::string& status, Person* p);

}  // namespace wrenlow::editor
