// The main window's own tool-row moves: the father button, the spouse's-parents button and the swap
// button. (The child button's move, used by the pedigree views too, is ChildMove in
// family/spouses_and_children.h.) Pure functions of the tables and the current values.
#pragma once

#include <cstdint>
#include <optional>

#include "data/database.h"
#include "family/spouses_and_children.h"

namespace wrenlow {

// The father button (CmdFather): a move to father_id with the father hint when current_id > 0, father_id > 0
// and the person father_id exists; otherwise nothing.
std::optional<Move> FatherMove(const Database& db, int64_t current_id, int64_t father_id);
// The spouse's-parents button (cmdMother): a move to spouse_father_id with the spouse's-parents hint when
// current_id > 0, spouse_father_id > 0 and the person spouse_father_id exists; otherwise nothing.
std::optional<Move> SpouseParentsMove(const Database& db, int64_t current_id, int64_t spouse_father_id);
// The swap button (CmdSwap): a move to spouse_id with the swap hint when current_id > 1 and
// spouse_id > 0; otherwise nothing.
std::optional<Move> SwapMove(int64_t current_id, int64_t spouse_id);

}  // namespace wrenlow
