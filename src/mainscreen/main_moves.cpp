#include "mainscreen/main_moves.h"

namespace wrenlow {

std::optional<Move> FatherMove(const Database& db, int64_t lookupnum, int64_t nFnum) {
  if (lookupnum > 0 && nFnum > 0 && db.HasPerson(nFnum)) return Move{nFnum, ahnen::NavHint::kFather};
  return std::nullopt;
}

std::optional<Move> SpouseParentsMove(const Database& db, int64_t lookupnum, int64_t nMnum) {
  if (lookupnum > 0 && nMnum > 0 && db.HasPerson(nMnum)) return Move{nMnum, ahnen::NavHint::kSpouseParents};
  return std::nullopt;
}

std::optional<Move> SwapMove(int64_t lookupnum, int64_t nSpousenum) {
  if (lookupnum > 1 && nSpousenum > 0) return Move{nSpousenum, ahnen::NavHint::kSwap};
  return std::nullopt;
}

}  // namespace wrenlow
