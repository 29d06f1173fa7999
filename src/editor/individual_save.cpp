#include "editor/individual_save.h"

#include "editor/box_text.h"

namespace wrenlow::editor {

Status PlanIndividualSave(const Database& db, int64_t edit_id, const IndividualBoxes& boxes, Person* planned,
                          Prompt* problem) {
  Person p = edit_id > 0 ? db.PersonById(edit_id) : Person::Blank();
  if (!p.found()) {
    std::string line = "There is no individual with record number " + std::to_string(edit_id) + ".";
    *problem = CannotSavePrompt(line);
    return Status::NotFound(line);
  }
  BoxReader r;
  p.title = r.Take("Title", boxes.title, width::kTitle);
  p.f_name = r.Take("First Name", boxes.f_name, width::kFName);
  p.l_name = r.Take("Last Name / Maiden Name", boxes.l_name, width::kLName);
  p.sjn = r.Take("Sr. / Jr. / III / IV", boxes.sjn, width::kSjn);
  p.fulltitle = r.Take("Title(s)", boxes.fulltitle, width::kFullTitle);
  p.dob = r.Take("Born", boxes.dob, width::kDob);
  p.b_where = r.Take("Where (Born)", boxes.b_where, width::kBWhere);
  p.dod = r.Take("Died", boxes.dod, width::kDod);
  p.d_where = r.Take("Where (Died)", boxes.d_where, width::kDWhere);
  p.buried = r.Take("Buried", boxes.buried, width::kBuried);
  p.ind_notes = r.Take("Notes", boxes.notes);
  std::string status = r.Take("Status", boxes.verifstat, width::kVerifStat);
  if (!r.ok()) {
    *problem = r.refusal();
    return r.status();
  }
  if (boxes.sex == 'M') p.sex = "M";
  if (boxes.sex == 'F') p.sex = "F";
  p.priv_lvl = boxes.priv_lvl;
  p.dnamatch = boxes.dnamatch;
  p.notable = boxes.notable;
  p.veteran = boxes.veteran;
  p.verifstat = status;
  *planned = std::move(p);
  return Status::OK();
}

IndividualSaveResult SaveIndividual(Database& db, int64_t edit_id, const IndividualBoxes& boxes) {
  IndividualSaveResult res;
  Person planned;
  res.status = PlanIndividualSave(db, edit_id, boxes, &planned, &res.problem);
  if (!res.ok()) return res;
  Status s = db.UpdatePerson(planned);
  if (!s.ok()) {
    SetStoreFailure(s, &res);
    return res;
  }
  res.written = true;
  res.person = db.PersonById(edit_id);
  return res;
}

}  // namespace wrenlow::editor
