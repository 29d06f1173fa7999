// Ahnentafel arithmetic: the root person is 1, the father of n is 2n, the mother 2n + 1.
// Pure functions on 64-bit numbers; nothing here touches a table.
#pragma once

#include <cstdint>
#include <vector>

#include "data/status.h"

namespace wrenlow::ahnen {

// The hint the main window's moves leave for the next rebuild (its `navstate`).
enum class NavHint : int { kNone = 0, kFather = 1, kChild = 2, kSpouseParents = 3, kSwap = 4 };

// 2n. Fails with InvalidArgument (the number named) when n is 0 or 2n does not fit in 64 bits.
Status FatherOf(uint64_t n, uint64_t* father);
// 2n + 1. Fails like FatherOf.
Status MotherOf(uint64_t n, uint64_t* mother);
// The child through whom n descends: n / 2 rounded down (0 for 0 and 1).
uint64_t ChildOf(uint64_t n);
// The other parent of n's child: n + 1 for even n, n - 1 for odd n; 0 for 0 and 1.
uint64_t SpouseOf(uint64_t n);

// The candidate number for a person reached from current number n by the move `hint`; 0 means none
// (a number is never 0). kSpouseParents gives 2 * SpouseOf(n), none for n of 0 or 1; a candidate that
// would not fit in 64 bits is none.
uint64_t Candidate(uint64_t n, NavHint hint);

// The current-number rule: `held` is the person's numbers in stored order. None held gives 0, exactly one
// gives that one; with several, the candidate derived from n by the hint when held, else the first held.
uint64_t ChooseCurrent(const std::vector<uint64_t>& held, uint64_t n, NavHint hint);

}  // namespace wrenlow::ahnen
