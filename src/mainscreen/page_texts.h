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
#include "shell/current_person.h"

namespace wrenlow {

class VisitHistory;

// The four texts of `genptr`, one per page.
struct PageTexts {
  std::string family;   // p1: the Family page
  std::string census;   // p2: the Census page
  std::string history;  // p3: the History page
  std::string misc;     // p4: the Miscellaneous page
};

// What a rebuild for a current person computes.
struct PageBuild {
  PageTexts texts;
  // The person's identifier; the current number chosen by the current-number rule; F_NUM of the person;
  // ID_NUM and F_NUM of the default spouse (0 when none).
  CurrentPerson current;
  int64_t famnum = 0;  // the person's family group, 0 when none
  std::string f_name;  // the person's F_NAME and L_NAME for the history entry (blank when missing)
  std::string l_name;
};

// Builds the pages of person `id` viewed from current number `number` after the move `navstate`.
// nullopt when id is 0 (no person: the texts and values stay as they were). A missing person record
// gives the texts of blank fields (never fails).
std::optional<PageBuild> BuildPages(const Database& db, const Prefs& prefs, int64_t id, uint64_t number,
                                    ahnen::NavHint navstate);

// The pieces, for other users of the same layouts. The Family text of person `id` (blank fields when
// the record is missing); `number` is the number shown in the tag when the person is on the direct line;
// disp_marr and disp_child are 1..3 (other values are read as the defaults 1 and 3).
std::string FamilyText(const Database& db, int64_t id, uint64_t number, int64_t disp_marr, int64_t disp_child,
                       bool a_flagpref);
// The census returns of group `famnum` (first 12 by C_YEAR), or "No census returns are available.".
std::string CensusText(const Database& db, int64_t famnum);
// The History and Miscellaneous texts are NotesTexts (family/page_blocks.h).

// The whole rebuild (`genptrload`) of the person current->id, viewed from current->number after the
// move `navstate`. When current->id > 0: records the visit in `history`, builds the pages, copies the
// person's names into the current history entry, sets current->number, father_id, spouse_id and
// spouse_father_id, `*famnum` and `*texts`, and returns true (the window then enables Edit, Add Parents
// and Descendant). When current->id is 0 the texts and values are left alone and false is returned. In
// both cases the last step runs: history->EndRebuild(); the window then clears its navstate, sets Back /
// Forward from history->BackEnabled() / ForwardEnabled() and brings its `activetab` page to the front.
bool RebuildMainPages(const Database& db, const Prefs& prefs, ahnen::NavHint navstate, CurrentPerson* current,
                      int64_t* famnum, VisitHistory* history, PageTexts* texts);  // Genptrload

}  // namespace wrenlow
