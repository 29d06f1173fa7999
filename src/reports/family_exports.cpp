/*
 * Gathers one person's family from the database into a set of roles, then renders it as a plain
 * text sheet or an HTML page. Both renderers read only the gathered roles, so the two forms show
 * the same people. The notes export works separately: it finds the text in a file or in the
 * database and wraps it in a page. The texts are built in memory with a bare carriage return as
 * line break, which WithLineEnds turns into the line end the caller wants.
 */
#include "reports/family_exports.h"

#include <algorithm>

#include "family/html_charset.h"
#include "family/page_blocks.h"
#include "family/spouses_and_children.h"
#include "reports/report_texts.h"

namespace wrenlow {

namespace {

using page::Blanks;
using page::Full;
using page::kCr;

// The spouse comes from the first marriage in the list. With no marriage, or a partner whose
// record isn't found, the spouse names keep their initial values.
SheetChild ChildRow(const Database& db, const Person& c) {
  SheetChild row;
  row.child = c;
  std::vector<Marriage> ms = db.MarriagesOf(c);
  if (!ms.empty()) {
    Person s = db.PersonById(Database::PartnerIn(ms[0], c));
    if (s.found()) {
      row.spouse_first = Trim(s.f_name);
      row.spouse_last = Trim(s.l_name);
    }
  }
  return row;
}

// "F L" followed by `fill_to` - (length of F + length of L) of `fill` (none when not positive).
std::string FilledName(const Person& x, const std::string& between, const std::string& fill, int fill_to,
                       bool escape) {
  // Lengths are taken before escaping, so "&" counts as one although it is written as five
  // characters. The separator isn't counted either: "Mary Ann" and "Smith" with fill_to 55 get 55
  // - 13 = 42 fills, and what follows starts after 56 characters. Names reaching fill_to together
  // get no fill at all.
  const std::string f = Trim(x.f_name), l = Trim(x.l_name);
  std::string out = escape ? HtmlEscape(f) + between + HtmlEscape(l) : f + between + l;
  for (int64_t n = fill_to - static_cast<int64_t>(f.size() + l.size()); n > 0; --n) out += fill;
  return out;
}

}  // namespace

SheetRoles FamilySheetRoles(const Database& db, const Prefs& prefs, int64_t id, uint64_t number) {
  SheetRoles r;
  r.person = db.PersonById(id);
  r.number = r.person.a_flag ? Number10(number) : std::string();
  r.marriage = Marriage::Blank();
  r.partner = Person::Blank();
  Person key = r.person;
  // The lookups below work from the requested identifier even when no person record was found for
  // it.
  key.id_num = id;
  std::vector<SpouseLink> sp = id > 0 ? SpousesOf(db, key) : std::vector<SpouseLink>();
  const int def = DefaultSpouseIndex(sp, prefs.a_flagpref);
  // Stays 0 without a default spouse, and the children are then asked for by this person alone.
  int64_t partner_id = 0;
  if (def >= 0) {
    r.marriage = sp[static_cast<size_t>(def)].marriage;
    r.partner = sp[static_cast<size_t>(def)].spouse;
    partner_id = r.partner.id_num;
    if (r.partner.a_flag) r.partner_number = Number10(db.FirstNumberOf(partner_id));
  }
  if (id > 0) {
    std::vector<Person> kids = page::ChildrenFor(db, key, id, partner_id, partner_id > 0 ? 2 : 1);
    int64_t direct = 0;
    // Picks the flagged child with the lowest identifier. If children 12 and 9 are both flagged, 9
    // becomes the direct child and 12 goes with the further children. With none flagged, direct
    // stays 0 and no child with a real identifier matches it.
    for (const Person& c : kids) {
      if (c.a_flag && (direct == 0 || c.id_num < direct)) direct = c.id_num;
    }
    for (const Person& c : kids) {
      if (c.id_num == direct) {
        r.direct_child = ChildRow(db, c);
      } else {
        r.further_children.push_back(ChildRow(db, c));
      }
    }
    const int64_t fam = db.FamilyOf(id);
    if (fam != 0) r.census = db.CensusOf(fam);
  }
  return r;
}

// The rows are collected first and then written with one leading blank each, after an empty first
// line. The census grid is added last with the same blank as its prefix, which keeps it in line
// with the rows above.
std::string FamilySheetTextFile(const SheetRoles& r) {
  std::vector<std::string> rows;
  auto name_line = [](const Person& x, const std::string& number) {
    return FilledName(x, " ", " ", 55, false) + number;
  };
  auto life = [&rows](const Person& x) {
    rows.push_back("BORN: " + Full(x.dob, width::kDob) + " WHERE: " + Full(x.b_where, width::kBWhere));
    rows.push_back("DIED: " + Full(x.dod, width::kDod) + " WHERE: " + Full(x.d_where, width::kDWhere));
    rows.push_back("BURIED: " + Full(x.buried, width::kBuried));
  };
  // The " m." is written for an unmarried child too; only the name after it depends on the spouse.
  auto child = [](const SheetChild& c) {
    return Full(c.child.f_name, width::kFName) + Full(c.child.dob, width::kDob) + "- " +
           Full(c.child.dod, width::kDod) + " m." +
           (c.has_spouse() ? c.spouse_first + " " + c.spouse_last : std::string());
  };
  rows.push_back(name_line(r.person, r.number));
  rows.push_back(std::string(62, '-'));
  life(r.person);
  rows.push_back(std::string());
  rows.push_back("MARRIED: " + Full(r.marriage.dom, width::kDom) +
                 " WHERE: " + Full(r.marriage.m_where, width::kMWhere));
  rows.push_back(std::string());
  rows.push_back(name_line(r.partner, r.partner_number));
  rows.push_back(std::string(62, '-'));
  life(r.partner);
  rows.push_back(std::string());
  rows.push_back("CHILDREN--------------------BORN---------DIED----------SPOUSE-----");
  if (r.direct_child) rows.push_back(child(*r.direct_child));
  for (const SheetChild& c : r.further_children) rows.push_back(child(c));
  rows.push_back(std::string());

  std::string out(1, kCr);  // row 0
  for (const std::string& row : rows) out += " " + row + kCr;
  out += page::CensusGrid(r.census, " ");
  return out;
}

// Stored text is escaped after Full has applied its width, so the width counts the text itself and
// not the longer entities. Separators and fills such as "&nbsp;" are markup already and must stay
// out of the escaping.
std::string FamilySheetHtml(const SheetRoles& r) {
  auto e = [](const std::string& s) { return HtmlEscape(s); };
  std::string out;
  auto line = [&out](const std::string& s) { out += s + kCr; };
  auto row = [&line](const std::string& s) { line(" " + s); };
  auto life = [&](const Person& x, const std::string& table_tag) {
    row(table_tag + "<TR><TD>BORN:&nbsp;" + e(Full(x.dob, width::kDob)) + "</TD><TD>WHERE:&nbsp;</TD><TD>" +
        e(Full(x.b_where, width::kBWhere)) + "</TD></TR>");
    row("<TR><TD>DIED:&nbsp;" + e(Full(x.dod, width::kDod)) + "</TD><TD>WHERE:&nbsp;</TD><TD>" +
        e(Full(x.d_where, width::kDWhere)) + "</TD></TR>");
    row("<TR><TD>BURIED:&nbsp;" + e(Full(x.buried, width::kBuried)) + "</TD></TR></TABLE>");
  };
  auto child = [&](const SheetChild& c, const std::string& between) {
    row("<TR><TD>" + e(Full(c.child.f_name, width::kFName)) + "&nbsp;</TD><TD>" +
        e(Full(c.child.dob, width::kDob)) + "</TD><TD>-&nbsp;" + e(Full(c.child.dod, width::kDod)) +
        "</TD><TD>&nbsp;m." +
        (c.has_spouse() ? e(c.spouse_first) + between + e(c.spouse_last) : std::string()) + "</TD></TR>");
  };
  const std::string kRule = "<BR>" + std::string(47, '-');
  line(std::string());
  line(std::string("<HTML>") + kHtmlCharsetMeta +
       "<STYLE TYPE='text/css'>#wrenlow {color: #0000FF; font-size: 10pt; font-family: Comic Sans MS}"
       "</STYLE>");
  line("<BODY id='wrenlow'>");
  line(FilledName(r.person, " ", "&nbsp;", 48, true) + r.number);
  row(kRule);
  life(r.person, "<BR><TABLE cellspacing='0' cellpadding='0' id='wrenlow'>");
  row("<BR>");
  row("MARRIED:&nbsp;" + e(Full(r.marriage.dom, width::kDom)) + "&nbsp;WHERE:&nbsp;" +
      e(Full(r.marriage.m_where, width::kMWhere)));
  row("<BR>");
  row("<BR>" + FilledName(r.partner, "&nbsp;", "&nbsp;", 48, true) + r.partner_number);
  row(kRule);
  life(r.partner, "<BR><TABLE cellspacing='0' cellpadding='0' font id='wrenlow'>");
  row("<BR>");
  row("<TABLE cellspacing='0' cellpadding='0' font id='wrenlow'> "
      "<TR><TD>CHILDREN</TD><TD>BORN</TD><TD>DIED</TD><TD>SPOUSE</TD></TR>");
  if (r.direct_child) child(*r.direct_child, "&nbsp;");
  for (const SheetChild& c : r.further_children) child(c, " ");
  row("</TABLE><BR><TABLE cellspacing='0' cellpadding='0' font id='wrenlow'>");
  const std::vector<CensusReturn>& rs = r.census;
  // Census returns are laid side by side in groups of up to three, so seven returns make groups of
  // 3, 3 and 1.
  for (size_t g = 0; g < rs.size(); g += 3) {
    const size_t end = std::min(rs.size(), g + 3);
    auto cells = [&](const std::vector<std::string>& v) {
      if (v.size() == 3) return "<TR><TD>" + v[0] + "</TD><TD>" + v[1] + "</TD><TD>" + v[2] + "</TD></TR>";
      if (v.size() == 2) return "<TR><TD>" + v[0] + "&nbsp;</TD><TD>" + v[1] + "</TD></TR>";
      return "<TR><TD>" + v[0] + "</TD>";
    };
    std::vector<std::string> v;
    for (size_t i = g; i < end; ++i)
      v.push_back(e(Full(rs[i].c_year, width::kCYear)) + "&nbsp;" + e(Full(rs[i].county, width::kCounty)));
    row(cells(v));
    // Each table row takes the same info entry from every return of the group, so a return reads
    // downwards. The index isn't checked, so each return must hold 14 entries.
    for (size_t k = 0; k < 14; ++k) {
      v.clear();
      for (size_t i = g; i < end; ++i) v.push_back(e(Full(rs[i].info[k], width::kInfo)));
      row(cells(v));
    }
  }
  row("</TABLE></FONT></BODY>");
  row("</HTML>");
  return out;
}

// No source gives an empty string, while a source that is present but empty still gives a whole
// page.
std::string NotesHtml(const std::optional<std::string>& source) {
  if (!source) return std::string();
  // The notes are the user's text, shown as text: "&", "<" and ">" in them (a note about "<1850", a
  // GEDCOM file's note holding markup or a script) must not become markup.
  return std::string("<HTML>") + kHtmlCharsetMeta + kCr + "<BODY><FONT face=courier size=2>" + kCr +
         HtmlEscape(*source) + kCr + "<BR></FONT></BODY></HTML>";
}

// The names are in order of preference. Identifier 42 with history gives "42h.txt" behind eight
// blanks, then plain "42h.txt". From ten digits on, the padding would be nothing, so only the
// plain name is returned.
std::vector<std::string> NotesSourceFileNames(int64_t id, bool history) {
  const std::string tail = history ? "h.txt" : "m.txt";
  const std::string digits = std::to_string(id);
  std::vector<std::string> names;
  if (digits.size() < 10) names.push_back(std::string(10 - digits.size(), ' ') + digits + tail);
  names.push_back(digits + tail);
  return names;
}

// A notes file in the folder takes precedence over the notes stored in the database. An OK status
// with no source means that there is nothing to export, which callers must tell apart from a
// failure.
Status NotesExportSource(const Database& db, FileSystem* fs, const std::filesystem::path& folder, int64_t id,
                         bool history, std::optional<std::string>* source) {
  source->reset();
  if (id <= 0) return Status::OK();
  for (const std::string& name : NotesSourceFileNames(id, history)) {
    if (!fs->Exists(folder / name)) continue;
    std::string text;
    // A file that exists but can't be read ends the search with its status, so older or different
    // notes aren't exported silently in its place.
    Status s = fs->ReadAll(folder / name, &text);
    if (!s.ok()) return s;
    *source = std::move(text);
    return Status::OK();
  }
  const int64_t fam = db.FamilyOf(id);
  if (fam == 0) return Status::OK();
  Notes n = db.NotesOf(fam);
  // A notes record that is found sets the source even when its text is empty.
  if (n.found()) *source = history ? n.histnotes : n.miscnotes;
  return Status::OK();
}

std::string FamilyTextFileName(int64_t id) { return std::to_string(id) + ".txt"; }
std::string FamilyHtmlFileName(int64_t id) { return std::to_string(id) + ".htm"; }
// The letter keeps the two notes pages apart from each other and from the family page: 42 gives
// "42h.htm", "42m.htm" and "42.htm".
std::string NotesHtmlFileName(int64_t id, bool history) {
  return std::to_string(id) + (history ? "h.htm" : "m.htm");
}

// Only "\r" is replaced; every other character, "\n" included, is copied as it stands.
std::string WithLineEnds(const std::string& text, const std::string& line_end) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\r') {
      out += line_end;
    } else {
      out += c;
    }
  }
  return out;
}

// Works in one pass over the input, so the "&" of an entity just written isn't escaped again:
// "a<b&c" becomes "a&lt;b&amp;c". Call it once per text, as a second call would turn "&lt;" into
// "&amp;lt;". Quotes are left alone, so the result suits text between tags and not attribute
// values.
std::string HtmlEscape(const std::string& s) {
  if (s.find_first_of("&<>") == std::string::npos) return s;
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace wrenlow
