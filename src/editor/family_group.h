// The family group of a person, made on demand for the editor's census and notes pages.
#pragma once

#include <cstdint>

#include "data/change_set.h"
#include "data/database.h"

namespace wrenlow::editor {

// *fam = the person's family group (the first FAMGROUPS row of `id`). When there is none, a new group
// numbered highest FAM_NUM + 1 (1 for an empty table) is made holding the person alone. On failure *fam is
// left unchanged and nothing was added.
Status EnsureFamilyGroup(Database& db, int64_t id, int64_t* fam);
// The same as a plan: *fam = the person's family group, or the number of a new one whose row (the person
// alone) is added to `set`, which the caller applies with the rest of its save.
void PlanFamilyGroup(const Database& db, int64_t id, ChangeSet* set, int64_t* fam);

}  // namespace wrenlow::editor
