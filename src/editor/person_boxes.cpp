/*
 * Copies a person's boxes into a Person, one group of fields per function. A box that cannot be
 * converted is recorded in the caller's BoxReader and not returned from here, so the caller has to
 * check the reader before storing the row.
 */
#include "editor/person_boxes.h"

namespace wrenlow::editor {

void TakeNames(BoxReader& r, const LifeBoxes& b, const LifeLabels& labels, Person* p) {
  p->title = r.Take(labels.title, b.title, width::kTitle);
  p->f_name = r.Take(labels.f_name, b.f_name, width::kFName);
  p->l_name = r.Take(labels.l_name, b.l_name, width::kLName);
  p->sjn = r.Take(labels.sjn, b.sjn, width::kSjn);
}

void TakeDates(BoxReader& r, const LifeBoxes& b, const LifeLabels& labels, Person* p) {
  p->dob = r.Take(labels.dob, b.dob, width::kDob);
  p->b_where = r.Take(labels.b_where, b.b_where, width::kBWhere);
  p->dod = r.Take(labels.dod, b.dod, width::kDod);
  p->d_where = r.Take(labels.d_where, b.d_where, width::kDWhere);
  p->buried = r.Take(labels.buried, b.buried, width::kBuried);
}

// The status is handed back and not put into `p`; PutChoices sets it later with the choices that
// need no conversion.
std::string TakeNotesAndStatus(BoxReader& r, const PersonBoxes& b, Person* p) {
  p->ind_notes = r.Take("Notes", b.notes);
  return r.Take("Status", b.verifstat, width::kVerifStat);
}

void PutChoices(const PersonBoxes& b, const std::string& status, Person* p) {
  if (b.sex == 'M') p->sex = "M";
  if (b.sex == 'F') p->sex = "F";
  p->priv_lvl = b.priv_lvl;
  p->notable = b.notable;
  p->veteran = b.veteran;
  p->verifstat = status;
}

}  // namespace wrenlow::editor
