/*
 * Fills in the failure half of a save's result: a status for the calling code and a prompt for the
 * user, set together so that the save can return at once.
 */
#include "editor/save_outcome.h"

#include "editor/box_text.h"

namespace wrenlow::editor {

void SetStoreFailure(const Status& s, SaveOutcome* o) {
  o->status = s;
  o->problem = Prompt{"Cannot Save",
                      {"The record could not be saved.", s.ToString()},
                      PromptIcon::kStop,
                      PromptButtons::kOk,
                      Answer::kOk};
}

void SetGone(const std::string& line, SaveOutcome* o) {
  o->status = Status::NotFound(line);
  o->problem = CannotSavePrompt(line);
}

// An id of 0 or less gets the blank record without a query.
Status LookUpPerson(const Database& db, int64_t id, Person* out, Prompt* problem) {
  *out = id > 0 ? db.PersonById(id) : Person::Blank();
  if (out->found()) return Status::OK();
  std::string line = "There is no individual with record number " + std::to_string(id) + ".";
  *problem = CannotSavePrompt(line);
  return Status::NotFound(line);
}

bool LookUpPerson(const Database& db, int64_t id, Person* out, SaveOutcome* o) {
  o->status = LookUpPerson(db, id, out, &o->problem);
  return o->ok();
}

// With nothing refused `o` is left untouched, so the status from an earlier LookUpPerson stands.
bool Refused(const BoxReader& r, SaveOutcome* o) {
  if (r.ok()) return false;
  o->status = r.status();
  o->problem = r.refusal();
  return true;
}

}  // namespace wrenlow::editor
