// The descendant outline (`PRINTDESCENDENTS`): from an ancestor of the root person down the direct line,
// each direct-line person with the spouse, then the other children of each couple (aunts and uncles seen
// from the generation below) with their spouses and, on request, their descendants, down to PRNLEVEL
// levels. Each line is indented by its level with the spacer of USESPACER and carries its level number.
#pragma once

#include <cstdint>
#include <string>

#include "data/database.h"
#include "data/records.h"

namespace wrenlow {

// The outline from the person holding Ahnentafel number `start` (the current number). Every line is
// started with "\r", so the text begins with an empty line; empty when `start` is 0. Levels: 1 is the
// start person; the indent of level n is (n - 1) x 5 spacer characters; the level number is written in
// full (two digits for levels 10 to 12).
//
// Roles: persons by Ahnentafel number; a direct-line person's spouse is the holder of the partner number
// (n xor 1), else the default spouse of the person's marriages; the other children of a couple are the
// children of its two holders (of the one present when the other number is unheld), without the
// direct-line child, in ORD then identifier order; descendants are children by the sex rule in the same
// order; the spouse of an aunt, uncle or cousin is the first spouse (lowest M_ORDER), printed as its
// trimmed first and last names. USESPACER outside 1..3 reads as 1, PRNLEVEL is held to 2..12.
std::string DescendantOutline(const Database& db, const Prefs& prefs, uint64_t start);

}  // namespace wrenlow
