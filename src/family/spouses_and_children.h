// A person's spouses and children as the main window, the pedigree views and the reports show them: the
// spouses joined with their records, the default spouse, the rows of the child and spouse choice lists and
// the move to the direct-line child. Pure functions of the tables and the current values; nothing here
// changes a table or a current value. (The main window's other moves are in mainscreen/main_moves.h.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/ahnentafel.h"
#include "data/database.h"
#include "data/records.h"

namespace wrenlow {

// A move a window makes (the main window's tool row, a pedigree view's down button): the window's current
// person := target, its `navstate` := hint, then the rebuild.
struct Move {
  int64_t target = 0;
  ahnen::NavHint hint = ahnen::NavHint::kNone;
};

// One of p's marriages joined with the spouse's person record. Marriages whose spouse record does not
// exist (spouse identifier 0 or a broken reference) are not part of the join.
struct SpouseLink {
  Marriage marriage;
  Person spouse;
};

// p's spouses: p's marriages by the sex rule (as groom for a man, as bride for anyone else) in ascending
// M_ORDER (equal M_ORDER in the order added), each joined with the spouse's record.
std::vector<SpouseLink> SpousesOf(const Database& db, const Person& p);

// Index in `spouses` of the default spouse: the first direct-line spouse (A_FLAG) when `a_flagpref` and
// one exists, else the first spouse; -1 when `spouses` is empty.
int DefaultSpouseIndex(const std::vector<SpouseLink>& spouses, bool a_flagpref);
// ID_NUM of p's default spouse, 0 when p has none.
int64_t DefaultSpouseId(const Database& db, const Person& p, bool a_flagpref);

// The child button (CmdChild). The window always rebuilds after it. When id > 0 and the current
// person has a direct-line child (children by F_NUM for a man, M_NUM for anyone else), the move goes to
// the one with the lowest identifier, with the child hint. Otherwise the move keeps `id` (0
// included) with no hint.
Move ChildMove(const Database& db, int64_t id);

// One row of a choice list (`curNav`): the entry shows `f_name` (as stored, blank-padded, cp1252), in bold
// italic when `a_flag`. Spouse rows also carry their marriage's partners and order.
struct NavRow {
  std::string f_name;
  int64_t id_num = 0;
  bool a_flag = false;
  int64_t b_num = 0, g_num = 0, m_order = 0;  // spouse rows only
};

// The child list (cmdNavChild): the children of `id` by the sex rule in ascending ORD. Empty when
// id is 0 or the person has no children (the window then shows no list).
std::vector<NavRow> ChildListRows(const Database& db, int64_t id);
// The spouse list (cmdNavSpouse): the spouses of `id` (SpousesOf) in ascending M_ORDER. Empty when
// id is 0 or the person has no spouse.
std::vector<NavRow> SpouseListRows(const Database& db, int64_t id);

}  // namespace wrenlow
