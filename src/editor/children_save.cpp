/*
 * Builds one child's row from the page's boxes and stores it, as a new row or over the shown
 * child's. All checks run on a local copy first, so a refusal leaves the database untouched.
 */
#include "editor/children_save.h"

#include "data/change_set.h"
#include "editor/box_text.h"
#include "editor/editor_prompts.h"

namespace wrenlow::editor {

namespace {
// The two places are qualified so that each label names a single box.
const LifeLabels kChildLabels{"Title",         "First Name",    "Last Name",     "Sr. / Jr. / III / IV",
                              "Date of Birth", "Where (Birth)", "Date of Death", "Where (Death)",
                              "Buried"};
}  // namespace

ChildSaveResult SaveChild(Database& db, int64_t edit_id, bool new_child, int64_t shown_child_id,
                          int64_t shown_partner_id, const ChildBoxes& boxes) {
  ChildSaveResult res;
  Person person;
  if (!LookUpPerson(db, edit_id, &person, &res)) return res;
  if (!new_child && shown_child_id < 1) return res;  // no child shown: nothing to write
  if (new_child && (shown_partner_id < 1 || !db.HasPerson(shown_partner_id))) {
    res.problem = MissingPartnerPrompt();
    res.status = Status::InvalidArgument(res.problem.lines[0]);
    return res;
  }

  Person c;
  if (new_child) {
    // The list comes in ORD order, so the last child has the highest: ORDs 1, 2, 5 give 6, and
    // gaps stay.
    std::vector<Person> children = db.ChildrenOf(person);
    c = Person::Blank();
    c.id_num = db.HighestPersonId() + 1;
    c.ord = children.empty() ? 1 : children.back().ord + 1;
    // Man 7 with partner 9 and woman 9 with partner 7 both give father 7, mother 9.
    c.f_num = person.is_male() ? person.id_num : shown_partner_id;
    c.m_num = person.is_male() ? shown_partner_id : person.id_num;
  } else {
    // Starting from the stored row keeps the fields this page does not set.
    c = db.PersonById(shown_child_id);
    if (!c.found()) {
      SetGone("The shown child is no longer stored.", &res);
      return res;
    }
  }

  BoxReader r;
  TakeNames(r, boxes, kChildLabels, &c);
  TakeDates(r, boxes, kChildLabels, &c);
  std::string status = TakeNotesAndStatus(r, boxes, &c);
  if (Refused(r, &res)) return res;
  PutChoices(boxes, status, &c);

  // One change set: the notes' memo and the record land together, durable in one round of syncs.
  ChangeSet set;
  if (new_child) {
    set.AppendPerson(c);
  } else {
    set.UpdatePerson(c);
  }
  Status s = db.Apply(set);
  if (!s.ok()) {
    SetStoreFailure(s, &res);
    return res;
  }
  // Set after Apply succeeds; any earlier return leaves 0.
  res.child_id = c.id_num;
  res.written = true;
  return res;
}

}  // namespace wrenlow::editor
