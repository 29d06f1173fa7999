#include "editor/children_save.h"

#include "editor/box_text.h"
#include "editor/editor_prompts.h"

namespace wrenlow::editor {

ChildSaveResult SaveChild(Database& db, int64_t edit_id, bool new_child, int64_t shown_child_id,
                          int64_t shown_partner_id, const ChildBoxes& boxes) {
  ChildSaveResult res;
  Person person = edit_id > 0 ? db.PersonById(edit_id) : Person::Blank();
  if (!person.found()) {
    std::string line = "There is no individual with record number " + std::to_string(edit_id) + ".";
    res.status = Status::NotFound(line);
    res.problem = CannotSavePrompt(line);
    return res;
  }
  if (!new_child && shown_child_id < 1) return res;  // no child shown: nothing to write
  if (new_child && (shown_partner_id < 1 || !db.HasPerson(shown_partner_id))) {
    res.problem = MissingPartnerPrompt();
    res.status = Status::InvalidArgument(res.problem.lines[0]);
    return res;
  }

  Person c;
  if (new_child) {
    std::vector<Person> children = db.ChildrenOf(person);
    c = Person::Blank();
    c.id_num = db.HighestPersonId() + 1;
    c.ord = children.empty() ? 1 : children.back().ord + 1;
    c.f_num = person.is_male() ? person.id_num : shown_partner_id;
    c.m_num = person.is_male() ? shown_partner_id : person.id_num;
  } else {
    c = db.PersonById(shown_child_id);
    if (!c.found()) {
      std::string line = "The shown child is no longer stored.";
      res.status = Status::NotFound(line);
      res.problem = CannotSavePrompt(line);
      return res;
    }
  }

  BoxReader r;
  c.title = r.Take("Title", boxes.title, width::kTitle);
  c.f_name = r.Take("First Name", boxes.f_name, width::kFName);
  c.l_name = r.Take("Last Name", boxes.l_name, width::kLName);
  c.sjn = r.Take("Sr. / Jr. / III / IV", boxes.sjn, width::kSjn);
  c.dob = r.Take("Date of Birth", boxes.dob, width::kDob);
  c.b_where = r.Take("Where (Birth)", boxes.b_where, width::kBWhere);
  c.dod = r.Take("Date of Death", boxes.dod, width::kDod);
  c.d_where = r.Take("Where (Death)", boxes.d_where, width::kDWhere);
  c.buried = r.Take("Buried", boxes.buried, width::kBuried);
  c.ind_notes = r.Take("Notes", boxes.notes);
  std::string status = r.Take("Status", boxes.verifstat, width::kVerifStat);
  if (!r.ok()) {
    res.status = r.status();
    res.problem = r.refusal();
    return res;
  }
  if (boxes.sex == 'M') c.sex = "M";
  if (boxes.sex == 'F') c.sex = "F";
  c.priv_lvl = boxes.priv_lvl;
  c.notable = boxes.notable;
  c.veteran = boxes.veteran;
  c.verifstat = status;

  Status s = new_child ? db.AppendPerson(c) : db.UpdatePerson(c);
  if (!s.ok()) {
    SetStoreFailure(s, &res);
    return res;
  }
  res.child_id = c.id_num;
  res.written = true;
  return res;
}

}  // namespace wrenlow::editor
