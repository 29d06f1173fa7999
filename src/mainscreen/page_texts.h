// The main window's rebuild (`genptrload`): the four page texts of the current person (Family, Census,
// History, Miscellaneous) and the values the navigation buttons use next. Texts are code page 1252 bytes
// in fixed columns, each line ended by a single "\r" (no line feed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/ahnentafel.h"
#include "data/database.h"
#include "data/records.h"

namespace wrenlow {

class VisitHistory;

// Building blocks of the fixed-column texts, shared by the page texts, the printouts and the exports.
namespace page {

inline constexpr char kCr = '\r';
// "CHILDREN---...SPOUSE---" (78 characters; BORN, DIED and SPOUSE start in columns 30, 45 and 61).
extern const char kChildrenHeading[];

// n blanks; none when n <= 0.
std::string Blanks(int64_t n);
// A field at its full stored width (records from the store are padded already; a shorter value is padded).
std::string Full(const std::string& s, int w);
// The first `n` characters of a field at its full width `w`.
std::string Head(const std::string& s, int w, int n);
// The name text N(x): the trimmed title and a blank when there is one, then the trimmed first name, a
// blank, the trimmed last name, a blank and the trimmed suffix (a name without suffix ends in a blank).
std::string NameOf(const Person& x);
// "BORN: ", "DIED: " and "BURIED: " lines of x at full widths, each after `indent` blanks and ended by "\r".
std::string LifeLines(const Person& x, int indent);
// `indent` blanks, "MARRIED: " DOM " WHERE: " M_WHERE (full widths), "\r", and an empty line.
std::string MarriageLine(const Marriage& m, int indent);
// The children listed for p (identifier p_id) with default spouse s_id, by mode 1 (the person's),
// 2 (the couple's) or 3 (both partners'), in ascending ORD; equal ORD in identifier order.
std::vector<Person> ChildrenFor(const Database& db, const Person& p, int64_t p_id, int64_t s_id,
                                int64_t mode);
// One child entry: star or blank, F_NAME, 13 characters of DOB, "- ", 13 of DOD, " m.", then the child's
// partners (the first on the line, each further one on a ditto line whose name starts in column 62), "\r".
std::string ChildEntry(const Database& db, const Person& c);
// The census returns `rs` three to a row group: per group a heading line (C_YEAR, a blank, COUNTY; the
// returns joined by one blank) and 14 lines of INFO1..INFO14 (joined by three blanks), every line begun
// with `line_start` and ended by "\r". Empty for no returns.
std::string CensusGrid(const std::vector<CensusReturn>& rs, const std::string& line_start);

}  // namespace page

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
// The history (first) and miscellany (second) texts of group `famnum`.
std::pair<std::string, std::string> NotesTexts(const Database& db, int64_t famnum);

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
