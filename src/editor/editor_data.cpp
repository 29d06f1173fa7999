/*
 * Reads the rows behind the editor's pages into one EditorData and derives the display values from
 * them. LoadEditorData goes from the person to partners, children and family group, and the group
 * number then leads to census returns and notes. The remaining functions work on rows already
 * read, apart from ParentsOf and ChildSexLocked, which query the database again. Stored texts are
 * blank-padded, so names and years pass through CutTrailing before they are joined or compared.
 */
#include "editor/editor_data.h"

#include <algorithm>

namespace wrenlow::editor {

namespace {

// Cuts blanks only, not tabs or line breaks: "Dr.  " has its last other character at index 2, so
// three characters stay. An empty or all-blank text finds no such character and gives an empty
// string.
std::string CutTrailing(const std::string& s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

void AddPart(std::string* line, const std::string& part) {
  std::string p = CutTrailing(part);
  // Leading blanks of a stored text are kept, but a part made only of blanks adds nothing.
  if (p.empty()) return;
  // The blank goes in front of a part only when something precedes it, so the line never starts or
  // ends with a separator.
  if (!line->empty()) *line += ' ';
  *line += p;
}

}  // namespace

std::vector<PartnerRow> LoadPartners(const Database& db, const Person& p) {
  std::vector<PartnerRow> rows;
  if (!p.found()) return rows;
  for (const Marriage& m : db.MarriagesOf(p)) {
    Person partner = db.PersonById(Database::PartnerIn(m, p));
    if (!partner.found()) continue;  // a marriage naming nobody has no partner to show
    rows.push_back(PartnerRow{std::move(partner), m});
  }
  // The store gives them by M_ORDER already; keep that order stable should it ever not.
  std::stable_sort(rows.begin(), rows.end(), [](const PartnerRow& a, const PartnerRow& b) {
    // Strictly less, so rows with equal M_ORDER compare as equal and the stable sort leaves them
    // in the store's order.
    return a.marriage.m_order < b.marriage.m_order;
  });
  return rows;
}

EditorData LoadEditorData(const Database& db, int64_t edit_id) {
  EditorData d;
  d.edit_id = edit_id;
  d.person = edit_id > 0 ? db.PersonById(edit_id) : Person::Blank();
  // Partners, children and group all depend on a found person; without one the defaults stay,
  // though edit_id keeps the requested number.
  if (!d.person.found()) return d;
  d.ahnen = db.FirstNumberOf(edit_id);
  d.partners = LoadPartners(db, d.person);
  d.children = db.ChildrenOf(d.person);
  d.fam_num = db.FamilyOf(edit_id);
  // Census and notes belong to the family group and not to the person, so without a group neither
  // is read.
  if (d.fam_num > 0) {
    d.census = db.CensusOf(d.fam_num);
    Notes n = db.NotesOf(d.fam_num);
    if (n.found()) {
      d.hist = n.histnotes;
      d.misc = n.miscnotes;
    }
  }
  return d;
}

std::string NameLine(const Person& p) {
  std::string line;
  AddPart(&line, p.title);
  AddPart(&line, p.f_name);
  AddPart(&line, p.l_name);
  AddPart(&line, p.sjn);
  return line;
}

std::string EditorCaption(const Person& p) { return "Edit:   " + NameLine(p); }

std::vector<std::string> PartnerListLines(const std::vector<PartnerRow>& partners, size_t shown) {
  std::vector<std::string> lines;
  if (partners.size() < 2) return lines;
  for (size_t i = 0; i < partners.size(); ++i) {
    const Person& q = partners[i].partner;
    // The two markers have fixed widths of three and two characters, which keeps the names
    // aligned: ">>   Bea Lark" under "     Ann Lark". A `shown` beyond the last row marks none.
    std::string line = i == shown ? ">> " : "   ";
    line += q.a_flag ? "* " : "  ";
    line += CutTrailing(q.f_name) + " " + CutTrailing(q.l_name);
    lines.push_back(std::move(line));
  }
  return lines;
}

ChildParents ParentsOf(const Database& db, const Person& child) {
  ChildParents cp;
  cp.father = child.f_num > 0 ? db.PersonById(child.f_num) : Person::Blank();
  cp.mother = child.m_num > 0 ? db.PersonById(child.m_num) : Person::Blank();
  return cp;
}

NewChildCouple NewChildCoupleOf(const Person& person, const Person& shown_partner) {
  // Any sex other than male, blank included, puts the edited person in the mother's place and the
  // partner in the father's.
  const Person& father = person.is_male() ? person : shown_partner;
  const Person& mother = person.is_male() ? shown_partner : person;
  return NewChildCouple{NameLine(father), NameLine(mother), CutTrailing(father.l_name)};
}

// A married child's sex is tied to the column naming them in MARRIAGES: a groom turned female
// would still stand there as groom. The check uses only the first character of SEX, and a blank
// sex never locks.
bool ChildSexLocked(const Database& db, const Person& child) {
  if (!child.found() || child.sex.empty()) return false;
  if (child.sex[0] == 'M') return !db.MarriageRecordsAsGroom(child.id_num).empty();
  if (child.sex[0] == 'F') return !db.MarriageRecordsAsBride(child.id_num).empty();
  return false;
}

// The default fallback 0 is also the first row's index, so a miss looks like a match there, and
// with no rows the result is not a valid index. A partner with two marriages gives the earlier
// row.
size_t PartnerIndexById(const std::vector<PartnerRow>& rows, int64_t partner_id, size_t fallback) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].partner.id_num == partner_id) return i;
  return fallback;
}

size_t ChildIndexById(const std::vector<Person>& rows, int64_t child_id, size_t fallback) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id_num == child_id) return i;
  return fallback;
}

size_t CensusIndexByYear(const std::vector<CensusReturn>& rows, const std::string& year, size_t fallback) {
  // Both sides are cut, so a padded "1881  " matches "1881". Among several returns of one year the
  // first is given.
  std::string want = CutTrailing(year);
  for (size_t i = 0; i < rows.size(); ++i)
    if (CutTrailing(rows[i].c_year) == want) return i;
  return fallback;
}

}  // namespace wrenlow::editor
