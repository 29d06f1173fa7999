// For tests of the page texts and the reports: the Smith family, the one family tree both compare with
// their hand-written fixtures (tests/fixtures/pages, tests/fixtures/reports).
//
// John Smith (2, number 2, title, suffix and full title) married Ann Green (4) first and Ellen Brown (3,
// number 3, direct line, daughter of Hugh Brown, 13, number 6) second. Children: Mary Ann (1, the root, of
// John and Ellen), Jane (6, of John and Ann), Alice Black (7, of Tom Black, 5, and Ellen) and William
// Henry (8, of John and Ellen). Rose White (9) and Kate Grey (10) are there to be married by the tests.
// Paul Lone (11) has a child, Kid (12), but no marriage.
//
// Each test adds what it is about on top: more persons from identifier 14 on, more marriages, family
// groups, census returns and notes.
#pragma once

#include "testing/family_tree.h"

namespace wrenlow::testing {

// Puts the Smith family into `t`, a new family tree (its root person is rewritten as Mary Ann).
void PutSmithFamily(FamilyTree& t);

}  // namespace wrenlow::testing
