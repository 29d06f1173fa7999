// Building blocks of the fixed-column family texts, shared by the main window's pages
// (mainscreen/page_texts.h), the printed family sheet and the exports (src/reports). Texts are code page
// 1252 bytes in fixed columns, each line ended by a single "\r" (no line feed).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/database.h"
#include "data/records.h"

namespace wrenlow {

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
// The trimmed lengths of title, first name, last name and suffix, and of the full title when `full_title`
// (the page counts it; the printed sheet, which does not print it, does not).
int64_t NameLength(const Person& x, bool full_title);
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

// Where the indented partner block of the page and that of the printed sheet differ. Both indent the
// marriage line by 5 and the partner's lines by 8.
struct PartnerBlockStyle {
  // The page: a direct-line partner's name line starts with "*" in the first column (else a blank).
  bool star = false;
  // The page: FULLTITLE follows the name, and counts in the fill to the tag and in the rule's length.
  bool full_title = false;
  // How OtherPartners writes the first stored number of a direct-line partner (the page: plain digits;
  // the printed sheet: right-aligned in 10).
  std::string (*number)(uint64_t) = nullptr;
};

// An indented marriage block: MarriageLine(m, 5); the name line (8 characters of indent or star, the name,
// blanks to column 64 of the name text, `tag`); a rule of the name's length + 3 after 8 blanks;
// LifeLines(s, 8); 8 blanks on a line of their own.
std::string IndentedBlock(const Marriage& m, const Person& s, const std::string& tag,
                          const PartnerBlockStyle& style);
// The default spouse `s`'s marriages with anyone but p (identifier p_id; as bride when p is a man, else as
// groom), in ascending M_ORDER, joined with the partner records (a missing partner record is left out);
// each an IndentedBlock tagged with style.number(the partner's first number) when the partner is on the
// direct line, untagged otherwise.
std::string OtherPartners(const Database& db, const Person& p, int64_t p_id, const Person& s,
                          const PartnerBlockStyle& style);

}  // namespace page

// The history (first) and miscellany (second) texts of group `famnum`: the group's notes as stored, or the
// notices "No family history file was found." and "No research notes file was found." when the group has
// no notes row (or famnum is 0).
std::pair<std::string, std::string> NotesTexts(const Database& db, int64_t famnum);

}  // namespace wrenlow
