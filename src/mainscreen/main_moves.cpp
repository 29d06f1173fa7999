/*
 * Decides from plain ids whether a button has a target, and pairs that target with the hint for
 * the following rebuild; nothing here changes state.
 */
#include "mainscreen/main_moves.h"

namespace wrenlow {

std::optional<Move> FatherMove(const Database& db, int64_t current_id, int64_t father_id) {
  if (current_id > 0 && father_id > 0 && db.HasPerson(father_id))
    return Move{father_id, ahnen::NavHint::kFather};
  return std::nullopt;
}

std::optional<Move> SpouseParentsMove(const Database& db, int64_t current_id, int64_t spouse_father_id) {
  if (current_id > 0 && spouse_father_id > 0 && db.HasPerson(spouse_father_id))
    return Move{spouse_father_id, ahnen::NavHint::kSpouseParents};
  return std::nullopt;
}

// Looks up no record, unlike the parent moves: (1, 5) gives nothing, (2, 5) a move to 5.
std::optional<Move> SwapMove(int64_t current_id, int64_t spouse_id) {
  if (current_id > 1 && spouse_id > 0) return Move{spouse_id, ahnen::NavHint::kSwap};
  return std::nullopt;
}

}  // namespace wrenlow
