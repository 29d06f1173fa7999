// The main window's rebuild (`genptrload`): the four page texts of the current person (Family, Census,
// History, Miscellaneous) and the values the navigation buttons use next. Texts are code page 1252 bytes
// in fixed columns, each line ended by a single "\r" (no line feed); their building blocks, shared with the
// printouts and exports, are in family/page_blocks.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/ahnentafel.h"
#include "data/database.h"
#include "data/records.h"

namespace wrenlow {

class VisitHistory;

// The four texts of `genptr`: p1 Family, p2 Census, p3 History, p4 Miscellaneous.
struct PageTexts {
  std::string p1, p2, p3, p4;
};

// What a rebuild for a current person computes.
struct PageBuild {
  PageTexts texts;
  uint64_t nAhnen = 0;     // the current number chosen by the current-number rule
  int64_t nFnum = 0;       // F_NUM of the person
  int64_t nSpousenum = 0;  // ID_NUM of the default spouse, 0 when none
  int64_t nMnum = 0;       // F_NUM of the default spouse, 0 when none
  int64_t famnum = 0;      // the person's family group, 0 when none
  std::string f_name;      // the person's F_NAME and L_NAME for the history entry (blank when missing)
  std::string l_name;
};

// Builds the pages of person `lookupnum` viewed from current number `nAhnen` after the move `navstate`.
// nullopt when lookupnum is 0 (no person: the texts and values stay as they were). A missing person
// record gives the texts of blank fields (never fails).
std::optional<PageBuild> BuildPages(const Database& db, const Prefs& prefs, int64_t lookupnum,
                                    uint64_t nAhnen, ahnen::NavHint navstate);

// The pieces, for other users of the same layouts. The Family text of person `id` (blank fields when
// the record is missing); `number` is the number shown in the tag when the person is on the direct line;
// disp_marr and disp_child are 1..3 (other values are read as the defaults 1 and 3).
std::string FamilyText(const Database& db, int64_t id, uint64_t number, int64_t disp_marr, int64_t disp_child,
                       bool a_flagpref);
// The census returns of group `famnum` (first 12 by C_YEAR), or "No census returns are available.".
std::string CensusText(const Database& db, int64_t famnum);
// The History and Miscellaneous texts are NotesTexts (family/page_blocks.h).

// The values `genptrload` reads and sets, besides the history and the texts.
struct MainValues {
  int64_t lookupnum = 0;
  uint64_t nAhnen = 0;
  int64_t nFnum = 0, nSpousenum = 0, nMnum = 0;
  int64_t famnum = 0;
  ahnen::NavHint navstate = ahnen::NavHint::kNone;
};

// The whole rebuild. When v->lookupnum > 0: records the visit in `history`, builds the pages, copies the
// person's names into the current history entry, sets nAhnen, nFnum, nSpousenum, nMnum, famnum and
// `*texts`, and returns true (the window then enables Edit, Add Parents and Descendant). When lookupnum
// is 0 the texts and values are left alone and false is returned. In both cases the last step runs:
// history->EndRebuild() and navstate := none; the window then sets Back / Forward from
// history->BackEnabled() / ForwardEnabled() and brings its `activetab` page to the front.
bool Genptrload(const Database& db, const Prefs& prefs, MainValues* v, VisitHistory* history,
                PageTexts* texts);

}  // namespace wrenlow
