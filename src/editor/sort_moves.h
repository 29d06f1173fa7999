// The order dialog (frmSort): the list of the edited person's partners or children, and the moves that
// write M_ORDER or ORD at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"

namespace wrenlow::editor {

enum class SortKind { kPartners, kChildren };  // cForm "S" and "C"

// 'S' -> kPartners, 'C' -> kChildren; false for anything else.
bool SortKindFromCode(char code, SortKind* kind);

struct SortRow {
  std::string name;              // column 1: partner's name line ("S") or F_NAME ("C")
  std::string date;              // column 2: DOM ("S") or DOB ("C"); both cp1252, trailing blanks cut
  int64_t id = 0;                // the partner's or the child's ID_NUM
  int64_t order = 0;             // M_ORDER ("S") or ORD ("C")
  int64_t b_num = 0, g_num = 0;  // "S" only
};

struct SortList {
  std::string caption;           // "Spouses" or "Children"
  std::string header1, header2;  // "Name" / "Date of Marriage", "First & Middle Name(s)" / "Date of Birth"
  std::vector<SortRow> rows;     // by M_ORDER or ORD (equal numbers: order added)
};

// The list for `person_id` (partners and children by the sex rule of that person).
SortList LoadSortList(const Database& db, SortKind kind, int64_t person_id);

// Move up the row at `row` (0-based) of the list as read now: nothing when it is the first row or the list
// is empty (OK, *selected = row). Otherwise, with i its order number raised to 1 when below 1, the moved
// entry gets i - 1 and then the entry of the row above gets i; for partners every MARRIAGES row joining the
// person and that partner is written. *selected = the row that holds the moved entry in the list read
// again (row - 1). On a store failure the Status says so (the first write may already be made).
Status MoveUp(Database& db, SortKind kind, int64_t person_id, size_t row, size_t* selected);
// The mirror image: i + 1 for the moved entry, then i for the row below; *selected = row + 1.
Status MoveDown(Database& db, SortKind kind, int64_t person_id, size_t row, size_t* selected);

}  // namespace wrenlow::editor
