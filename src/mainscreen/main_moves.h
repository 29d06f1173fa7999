// The main window's own tool-row moves: the father button, the spouse's-parents button and the swap
// button. (The child button's move, used by the pedigree views too, is ChildMove in
// family/spouses_and_children.h.) Pure functions of the tables and the current values.
#pragma once

#include <cstdint>
#include <optional>

#include "data/database.h"
#include "family/spouses_and_children.h"

namespace wrenlow {

// The father button (CmdFather): a move to nFnum with the father hint when lookupnum > 0, nFnum > 0 and
// the person nFnum exists; otherwise nothing.
std::optional<Move> FatherMove(const Database& db, int64_t lookupnum, int64_t nFnum);
// The spouse's-parents button (cmdMother): a move to nMnum with the spouse's-parents hint when
// lookupnum > 0, nMnum > 0 and the person nMnum exists; otherwise nothing.
std::optional<Move> SpouseParentsMove(const Database& db, int64_t lookupnum, int64_t nMnum);
// The swap button (CmdSwap): a move to nSpousenum with the swap hint when lookupnum > 1 and
// nSpousenum > 0; otherwise nothing.
std::optional<Move> SwapMove(int64_t lookupnum, int64_t nSpousenum);

}  // namespace wrenlow
