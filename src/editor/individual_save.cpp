/*
 * Turns the Individual page's boxes into a stored row in two stages: PlanIndividualSave checks and
 * converts without writing, and SaveIndividual applies the planned row and reads it back.
 */
#include "editor/individual_save.h"

#include "data/change_set.h"
#include "editor/box_text.h"

namespace wrenlow::editor {

namespace {
const LifeLabels kIndividualLabels{"Title",
                                   "First Name",
                                   "Last Name / Maiden Name",
                                   "Sr. / Jr. / III / IV",
                                   "Born",
                                   "Where (Born)",
                                   "Died",
                                   "Where (Died)",
                                   "Buried"};
}  // namespace

Status PlanIndividualSave(const Database& db, int64_t edit_id, const IndividualBoxes& boxes, Person* planned,
                          Prompt* problem) {
  Person p;
  // Starting from the stored row lets the fields that no box covers keep their values.
  Status found = LookUpPerson(db, edit_id, &p, problem);
  if (!found.ok()) return found;
  BoxReader r;
  TakeNames(r, boxes, kIndividualLabels, &p);
  p.fulltitle = r.Take("Title(s)", boxes.fulltitle, width::kFullTitle);
  TakeDates(r, boxes, kIndividualLabels, &p);
  std::string status = TakeNotesAndStatus(r, boxes, &p);
  // Every text box goes through the one reader before this test, and *planned is assigned only
  // after it, so a refusal leaves the caller's record untouched.
  if (!r.ok()) {
    *problem = r.refusal();
    return r.status();
  }
  PutChoices(boxes, status, &p);
  p.dnamatch = boxes.dnamatch;
  *planned = std::move(p);
  return Status::OK();
}

IndividualSaveResult SaveIndividual(Database& db, int64_t edit_id, const IndividualBoxes& boxes) {
  IndividualSaveResult res;
  Person planned;
  res.status = PlanIndividualSave(db, edit_id, boxes, &planned, &res.problem);
  if (!res.ok()) return res;
  // One change set: a changed memo and the record land together, durable in one round of syncs.
  ChangeSet set;
  set.UpdatePerson(planned);
  Status s = db.Apply(set);
  if (!s.ok()) {
    SetStoreFailure(s, &res);
    return res;
  }
  res.written = true;
  // The page shows this re-read row, so it displays what the store holds rather than what was
  // typed.
  res.person = db.PersonById(edit_id);
  return res;
}

}  // namespace wrenlow::editor
