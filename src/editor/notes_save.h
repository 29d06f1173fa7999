// Save of the editor's History and Misc pages: one of the two texts of the edited person's family group.
#pragma once

#include <cstdint>
#include <string>

#include "data/database.h"
#include "editor/save_outcome.h"

namespace wrenlow::editor {

enum class NotesKind { kHistory, kMisc };

struct NotesSaveResult : SaveOutcome {
  int64_t fam_num = 0;
  std::string stored;  // the text now stored (code page 1252): the page's fresh copy
};

// Stores `utf8_text` exactly as typed (no blanks cut) in HISTNOTES (kHistory) or MISCNOTES (kMisc) of the
// person's family group; the other text of the row is kept. The group is created for the person alone
// when there is none (highest FAM_NUM + 1), the NOTES row when the group has none. A character code page
// 1252 cannot hold: InvalidArgument with `problem`, nothing written. NotFound when edit_id names no person.
NotesSaveResult SaveNotes(Database& db, int64_t edit_id, NotesKind kind, const std::string& utf8_text);

// The page's Cancel: the stored text of the person's group (empty without a group or NOTES row).
std::string StoredNotes(const Database& db, int64_t edit_id, NotesKind kind);

}  // namespace wrenlow::editor
