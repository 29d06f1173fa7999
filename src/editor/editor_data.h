// The record editor's working data: everything the six pages show for one edited person, read from the
// tables in one go (the editor's `loadcursors`), plus the small derived values the pages display.
// All texts are code page 1252 as stored (blank-padded); windows convert with Cp1252ToUtf8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/records.h"

namespace wrenlow::editor {

// One row of MARR_ptr: a partner of the edited person joined with the MARRIAGES row that joins them.
// A couple recorded with two MARRIAGES rows gives two rows.
struct PartnerRow {
  Person partner;
  Marriage marriage;
};

struct EditorData {
  int64_t edit_id = 0;  // nEditnum
  Person person;        // IND_ptr; the blank record when no live person has edit_id
  uint64_t ahnen = 0;   // the first Ahnentafel number stored for the person; 0 when none (txtAhnen)
  std::vector<PartnerRow> partners;  // MARR_ptr, by M_ORDER (equal M_ORDER: order added); curSpList
                                     // is the same rows when there are two or more
  std::vector<Person> children;      // CHILD_ptr: children with all partners, by ORD
  int64_t fam_num = 0;               // the person's family group; 0 when none
  std::vector<CensusReturn> census;  // Census_ptr: the group's returns by C_YEAR; empty without a group
  std::string hist;                  // HistNotes_ptr.mHist: the group's HISTNOTES, empty when none
  std::string misc;                  // MiscNotes_ptr.mMisc: the group's MISCNOTES, empty when none

  bool has_person() const { return person.found(); }
};

// Reads the working data of person `edit_id` (0 or an unknown identifier gives empty data with the blank
// person). Never writes.
EditorData LoadEditorData(const Database& db, int64_t edit_id);

// The partners of `p` by the sex rule joined with their marriages, by M_ORDER.
std::vector<PartnerRow> LoadPartners(const Database& db, const Person& p);

// The name line: the title when present, then first name, last name and suffix, each with trailing blanks
// cut, joined by single blanks (empty parts are left out, so no doubled blank).
std::string NameLine(const Person& p);

// The editor's caption: "Edit:   " followed by the name line.
std::string EditorCaption(const Person& p);

// The partner list of the Marriage page (lblSpouses), one string per partner, without the line break:
// ">> " for row `shown` or three blanks, then "* " for a direct ancestor or two blanks, then first and last
// name (trailing blanks cut) joined by one blank. Empty when there are fewer than two partners.
std::vector<std::string> PartnerListLines(const std::vector<PartnerRow>& partners, size_t shown);

// curCFN and curCMN: the rows of a child's father (F_NUM) and mother (M_NUM); blank when missing.
struct ChildParents {
  Person father;
  Person mother;
};
ChildParents ParentsOf(const Database& db, const Person& child);

// The father's and mother's boxes of the Children page for a child about to be added (and for a person
// with a partner but no child): the edited person and the shown partner, the man as father by the edited
// person's sex (SEX "M": the person is the father; otherwise the partner is). Also the last name a new
// child gets: the father's last name with trailing blanks cut.
struct NewChildCouple {
  std::string father_line;
  std::string mother_line;
  std::string last_name;
};
NewChildCouple NewChildCoupleOf(const Person& person, const Person& shown_partner);

// The Children page's sex lock: true (options disabled) when the child, shown as male (SEX "M"), is the
// G_NUM of any MARRIAGES row, or, shown as female (SEX "F"), the B_NUM of any.
bool ChildSexLocked(const Database& db, const Person& child);

// Index helpers; each gives `fallback` when nothing matches.
size_t PartnerIndexById(const std::vector<PartnerRow>& rows, int64_t partner_id, size_t fallback = 0);
size_t ChildIndexById(const std::vector<Person>& rows, int64_t child_id, size_t fallback = 0);
// The first return in year order whose C_YEAR equals `year` (trailing blanks ignored).
size_t CensusIndexByYear(const std::vector<CensusReturn>& rows, const std::string& year, size_t fallback = 0);

}  // namespace wrenlow::editor
