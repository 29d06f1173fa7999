// The family group of a person, made on demand for the editor's census and notes pages.
#pragma once

#include <cstdint>

#include "data/database.h"

namespace wrenlow::editor {

// *fam = the person's family group (the first FAMGROUPS row of `id`). When there is none, a new group
// numbered highest FAM_NUM + 1 (1 for an empty table) is made holding the person alone. On failure *fam is
// left unchanged and nothing was added.
Status EnsureFamilyGroup(Database& db, int64_t id, int64_t* fam);

}  // namespace wrenlow::editor
