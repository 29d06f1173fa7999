// Save of the editor's Census page: a new return for the edited person's family group (creating the group
// for the person alone when there is none), or the shown return.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "editor/save_outcome.h"

namespace wrenlow::editor {

struct CensusBoxes {  // UTF-8, as typed
  std::string c_year, c_date, county;
  std::array<std::string, 14> info;  // txtEntry01 .. txtEntry14
};

struct CensusSaveResult : SaveOutcome {
  int64_t fam_num = 0;               // the group the return belongs to
  RecNo saved_recno = 0;             // the CENSUS row written
  std::vector<CensusReturn> census;  // Census_ptr read again, by C_YEAR
  size_t shown = 0;                  // the return to show: the first in year order with the saved year
};

// `new_return` is the page's bAddCensus. For an existing return `shown_recno` is the shown return's record
// (0 when the list is empty: nothing is written, OK with written false). The return is found by its record,
// so two returns of one year in one group never overwrite each other; it keeps its FAM_NUM.
// New return: the group of the person, or a new group (highest FAM_NUM + 1) holding the person alone, then
// a CENSUS row appended for it. Every box is checked before the first write.
CensusSaveResult SaveCensus(Database& db, int64_t edit_id, bool new_return, RecNo shown_recno,
                            const CensusBoxes& boxes);

}  // namespace wrenlow::editor
