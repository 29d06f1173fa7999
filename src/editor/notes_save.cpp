/*
 * Saves and reads the two texts of a person's family group, which share one NOTES row. A save
 * converts the text before it plans any change, so a refused character leaves no new group behind.
 * Afterwards it reads the text back, and the caller gets it as stored.
 */
#include "editor/notes_save.h"

#include "editor/box_text.h"
#include "editor/family_group.h"

namespace wrenlow::editor {

NotesSaveResult SaveNotes(Database& db, int64_t edit_id, NotesKind kind, const std::string& utf8_text) {
  NotesSaveResult res;
  Person person;
  if (!LookUpPerson(db, edit_id, &person, &res)) return res;
  BoxReader r;
  std::string text = r.Take(kind == NotesKind::kHistory ? "History" : "Misc", utf8_text, 0, /*trim=*/false);
  if (Refused(r, &res)) return res;
  // A new family group and its notes are one change set: both are stored, or neither.
  ChangeSet set;
  int64_t fam = 0;
  PlanFamilyGroup(db, edit_id, &set, &fam);
  // A group that is only planned in `set` has no NOTES row yet, so it takes the append path below.
  Notes n = db.NotesOf(fam);
  const bool append = !n.found();
  if (append) {
    n = Notes{};
    n.fam_num = fam;
  }
  (kind == NotesKind::kHistory ? n.histnotes : n.miscnotes) = text;
  if (append) {
    set.AppendNotes(n);
  } else {
    set.UpdateNotes(n);
  }
  Status s = db.Apply(set);
  if (!s.ok()) {
    SetStoreFailure(s, &res);
    return res;
  }
  res.written = true;
  res.fam_num = fam;
  res.stored = StoredNotes(db, edit_id, kind);
  return res;
}

std::string StoredNotes(const Database& db, int64_t edit_id, NotesKind kind) {
  int64_t fam = edit_id > 0 ? db.FamilyOf(edit_id) : 0;
  if (fam < 1) return std::string();
  Notes n = db.NotesOf(fam);
  return kind == NotesKind::kHistory ? n.histnotes : n.miscnotes;
}

}  // namespace wrenlow::editor
