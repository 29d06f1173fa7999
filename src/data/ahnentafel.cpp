/*
 * Steps between Ahnentafel numbers by doubling and halving, and picks which of a person's numbers
 * is current after a move. ChooseCurrent gets the number the move leads to from Candidate, which
 * builds on ChildOf and SpouseOf. FatherOf and MotherOf report an impossible step as a Status; the
 * others use 0 for none.
 */
#include "data/ahnentafel.h"

#include <algorithm>
#include <limits>
#include <string>

namespace wrenlow::ahnen {

namespace {
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
}

Status FatherOf(uint64_t n, uint64_t* father) {
  if (n == 0) return Status::InvalidArgument("Ahnentafel number 0 has no parents");
  // Tested before doubling, since unsigned arithmetic would wrap silently; on failure *father is
  // left as it was.
  if (n > kMax / 2) {
    return Status::InvalidArgument("the father of Ahnentafel number " + std::to_string(n) +
                                   " would need a number larger than 64 bits can hold");
  }
  *father = 2 * n;
  return Status::OK();
}

Status MotherOf(uint64_t n, uint64_t* mother) {
  if (n == 0) return Status::InvalidArgument("Ahnentafel number 0 has no parents");
  if (n > (kMax - 1) / 2) {
    return Status::InvalidArgument("the mother of Ahnentafel number " + std::to_string(n) +
                                   " would need a number larger than 64 bits can hold");
  }
  *mother = 2 * n + 1;
  return Status::OK();
}

uint64_t ChildOf(uint64_t n) { return n / 2; }

uint64_t SpouseOf(uint64_t n) {
  if (n < 2) return 0;
  return (n % 2 == 0) ? n + 1 : n - 1;
}

uint64_t Candidate(uint64_t n, NavHint hint) {
  switch (hint) {
    case NavHint::kNone:
      return n;
    case NavHint::kFather:
      return n > kMax / 2 ? 0 : 2 * n;
    case NavHint::kChild:
      return ChildOf(n);
    // From 6 the spouse is 7, so the result is 14.
    case NavHint::kSpouseParents: {
      uint64_t s = SpouseOf(n);
      if (s == 0 || s > kMax / 2) return 0;
      return 2 * s;
    }
    case NavHint::kSwap:
      return SpouseOf(n);
  }
  return 0;
}

uint64_t ChooseCurrent(const std::vector<uint64_t>& held, uint64_t n, NavHint hint) {
  if (held.empty()) return 0;
  if (held.size() == 1) return held.front();
  uint64_t c = Candidate(n, hint);
  // With 12 and 40 held, kFather from 6 gives 12; kFather from 7 gives 14, not held, so the first
  // stored wins.
  if (c != 0 && std::find(held.begin(), held.end(), c) != held.end()) return c;
  return held.front();
}

}  // namespace wrenlow::ahnen
