/*
 * Builds the fixed-column page texts of one person and hands them, with the numbers derived for
 * that person and the default spouse, back to the main window. Genptrload records the visit, calls
 * BuildPages and copies its results out. BuildPages finds the family group, chooses the current
 * number, then gets the pages from FamilyText, CensusText and NotesTexts. FamilyText joins the
 * person block, the spouse section and the children list, the last two built around one default
 * spouse. NameOf, LengthOf and Filler must agree on the blanks in a name line, or the tags at the
 * line ends shift.
 */
#include "mainscreen/page_texts.h"

#include <algorithm>

#include "mainscreen/nav_rules.h"
#include "mainscreen/visit_history.h"

namespace wrenlow {

namespace page {

// The header's extern declaration gives this const array external linkage; without it the array
// would be local to this source. The titles sit over the columns of ChildEntry: one star column
// plus 28 of first name puts the birth date at offset 29, where BORN starts.
const char kChildrenHeading[] =
    "CHILDREN---------------------BORN-----------DIED------------SPOUSE------------";

std::string Blanks(int64_t n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string(); }

std::string Full(const std::string& s, int w) { return Pad(s, w); }
// Padding comes before the cut, so a short or empty date still fills its column: "1871" gains nine
// blanks at n = 13, while "12 January 1878" is cut to "12 January 18".
std::string Head(const std::string& s, int w, int n) { return Full(s, w).substr(0, static_cast<size_t>(n)); }

// The blank before the suffix stays even when there is no suffix, so the text holds two fixed
// blanks, or three with a title. Filler's column arithmetic counts on that.
std::string NameOf(const Person& x) {
  std::string out;
  std::string title = Trim(x.title);
  if (!title.empty()) out += title + " ";
  out += Trim(x.f_name) + " " + Trim(x.l_name) + " " + Trim(x.sjn);
  return out;
}

std::string LifeLines(const Person& x, int indent) {
  std::string pad = Blanks(indent);
  std::string out;
  out += pad + "BORN: " + Full(x.dob, width::kDob) + " WHERE: " + Full(x.b_where, width::kBWhere) + kCr;
  out += pad + "DIED: " + Full(x.dod, width::kDod) + " WHERE: " + Full(x.d_where, width::kDWhere) + kCr;
  out += pad + "BURIED: " + Full(x.buried, width::kBuried) + kCr;
  return out;
}

std::string MarriageLine(const Marriage& m, int indent) {
  return Blanks(indent) + "MARRIED: " + Full(m.dom, width::kDom) +
         " WHERE: " + Full(m.m_where, width::kMWhere) + kCr + kCr;
}

// The sex of p decides which parent field is matched against p_id; the partner is matched on the
// opposite one. If a man's own children are 1, 6 and 8 and his wife's are 1, 7 and 8, mode 1 gives
// 1, 6, 8, mode 2 gives 1, 8 and mode 3 gives 1, 6, 7, 8.
std::vector<Person> ChildrenFor(const Database& db, const Person& p, int64_t p_id, int64_t s_id,
                                int64_t disp_child) {
  bool man = p.is_male();
  std::vector<Person> own = man ? db.ChildrenOfFather(p_id) : db.ChildrenOfMother(p_id);
  std::vector<Person> out;
  if (disp_child == 1) {
    out = std::move(own);
  } else if (disp_child == 2) {
    for (Person& c : own) {
      if ((man ? c.m_num : c.f_num) == s_id) out.push_back(std::move(c));
    }
  } else {
    out = std::move(own);
    if (s_id > 0) {
      for (Person& c : man ? db.ChildrenOfMother(s_id) : db.ChildrenOfFather(s_id)) {
        // Children of the couple come back from both queries, so the second list is filtered by
        // identifier to keep them from appearing twice.
        bool dup = std::any_of(out.begin(), out.end(), [&](const Person& o) { return o.id_num == c.id_num; });
        if (!dup) out.push_back(std::move(c));
      }
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Person& a, const Person& b) {
    if (a.ord != b.ord) return a.ord < b.ord;
    return a.id_num < b.id_num;
  });
  return out;
}

// The fixed part is 60 characters: 1 + 28 + 13 + 2 + 13 + 3. A ditto line reaches the same "m."
// with 4 + 54 characters before it. Later partners are looked at only when the first one's record
// exists; a later partner without a record still gets a ditto line, with no name on it.
std::string ChildEntry(const Database& db, const Person& c) {
  std::string out = std::string(c.a_flag ? "*" : " ") + Full(c.f_name, width::kFName) +
                    Head(c.dob, width::kDob, 13) + "- " + Head(c.dod, width::kDod, 13) + " m.";
  std::vector<Marriage> ms = db.MarriagesOf(c);
  if (!ms.empty()) {
    Person first = db.PersonById(Database::PartnerIn(ms[0], c));
    if (first.found()) {
      out += " " + NameOf(first);
      for (size_t i = 1; i < ms.size(); ++i) {
        Person o = db.PersonById(Database::PartnerIn(ms[i], c));
        out += std::string(1, kCr) + "   \"" + Blanks(54) + "m. " + (o.found() ? NameOf(o) : std::string());
      }
    }
  }
  out += kCr;
  return out;
}

// Heading cells are 28 wide and joined by one blank, info cells 26 wide and joined by three, so
// both kinds of line advance 29 columns per return and stay aligned. The last group may hold one
// or two returns.
std::string CensusGrid(const std::vector<CensusReturn>& rs, const std::string& line_start) {
  std::string out;
  for (size_t g = 0; g < rs.size(); g += 3) {
    size_t end = std::min(rs.size(), g + 3);
    out += line_start;
    for (size_t i = g; i < end; ++i) {
      if (i > g) out += ' ';
      out += Full(rs[i].c_year, width::kCYear) + " " + Full(rs[i].county, width::kCounty);
    }
    out += kCr;
    for (size_t line = 0; line < 14; ++line) {
      out += line_start;
      for (size_t i = g; i < end; ++i) {
        if (i > g) out += "   ";
        out += Full(rs[i].info[line], width::kInfo);
      }
      out += kCr;
    }
  }
  return out;
}

}  // namespace page

namespace {

using page::Blanks;
using page::ChildEntry;
using page::ChildrenFor;
using page::Full;
using page::kChildrenHeading;
using page::kCr;
using page::LifeLines;
using page::MarriageLine;
using page::NameOf;

// S(x): the trimmed lengths of title, first name, last name, suffix and full title.
int64_t LengthOf(const Person& x) {
  // The sum is made signed here so that Filler can go below zero for a very long name; unsigned
  // arithmetic would wrap to a huge count of blanks.
  return static_cast<int64_t>(Trim(x.title).size() + Trim(x.f_name).size() + Trim(x.l_name).size() +
                              Trim(x.sjn).size() + Trim(x.fulltitle).size());
}

// Pd(x): 64 - S(x) - d blanks, none when that is zero or less.
std::string Filler(const Person& x, int d) { return Blanks(64 - LengthOf(x) - d); }

std::string LongRule() { return std::string(76, '-'); }
// The 3 stands for the blanks of a name with a title, so the rule is as long as the name: "Capt
// John Smith Jr.Baron" has 21 letters and signs and gets 24 dashes.
std::string ShortRule(const Person& x) { return std::string(static_cast<size_t>(LengthOf(x) + 3), '-'); }

std::string NumberTag(uint64_t n) { return std::to_string(n); }
// The identifier tag; a missing record (the blank record of a failed lookup) has no identifier to show.
std::string IdTag(const Person& x) {
  return x.found() ? "[" + std::to_string(x.id_num) + "]" : std::string();
}

// The tag of a spouse: the first stored number of a direct-line spouse, else the identifier.
std::string SpouseTag(const Database& db, const Person& s) {
  return s.a_flag ? NumberTag(db.FirstNumberOf(s.id_num)) : IdTag(s);
}

// The name line takes S(s) + 2 characters, plus the star, and the filler the rest up to 66, so an
// unstarred tag starts in column 67. A star moves it to 68 unless the caller passes d = 1 to take
// one blank away. A title adds one more column.
std::string FlushBlock(const Marriage& m, const Person& s, bool star, int d, const std::string& rule,
                       const std::string& tag) {
  std::string out = MarriageLine(m, 0);
  out += std::string(star ? "*" : "") + NameOf(s) + Trim(s.fulltitle) + Filler(s, d) + tag + kCr;
  out += rule + kCr;
  out += LifeLines(s, 0);
  out += kCr;
  return out;
}

std::string IndentedBlock(const Marriage& m, const Person& s, const std::string& tag) {
  std::string out = MarriageLine(m, 5);
  out += std::string(s.a_flag ? "*       " : "        ") + NameOf(s) + Trim(s.fulltitle) + Filler(s, 0) +
         tag + kCr;
  out += Blanks(8) + ShortRule(s) + kCr;
  out += LifeLines(s, 8);
  out += Blanks(8) + kCr;
  return out;
}

// The default spouse's marriages with anyone but p (as bride when p is a man, else as groom), joined with
// the partner records, in ascending M_ORDER; each an indented block tagged with the partner's first
// number when the partner is on the direct line.
std::string OtherPartners(const Database& db, const Person& p, int64_t p_id, const Person& s) {
  std::string out;
  std::vector<Marriage> ms = p.is_male() ? db.MarriagesAsBride(s.id_num) : db.MarriagesAsGroom(s.id_num);
  for (const Marriage& m : ms) {
    int64_t partner = p.is_male() ? m.g_num : m.b_num;
    // The marriage with p is already shown by the caller, and an unfilled partner number has no
    // record to join.
    if (partner == p_id || partner <= 0) continue;
    Person o = db.PersonById(partner);
    if (!o.found()) continue;
    out += IndentedBlock(m, o, o.a_flag ? NumberTag(db.FirstNumberOf(o.id_num)) : std::string());
  }
  return out;
}

std::string SpouseSection(const Database& db, const Person& p, int64_t p_id,
                          const std::vector<SpouseLink>& sp, int def, int64_t disp_marr) {
  std::string out;
  if (disp_marr == 1) {
    if (sp.empty()) {
      Person blank = Person::Blank();
      // Mode 1 keeps the shape of the page for a person without a marriage: a blank block with its
      // rule but no tag.
      return FlushBlock(Marriage::Blank(), blank, false, 0, LongRule(), IdTag(blank));
    }
    const SpouseLink& d = sp[static_cast<size_t>(def)];
    return FlushBlock(d.marriage, d.spouse, d.spouse.a_flag, 0, LongRule(), SpouseTag(db, d.spouse));
  }
  if (sp.empty()) return out;
  // A single marriage is laid out alike in modes 2 and 3; mode 3 still goes on to OtherPartners at
  // the end.
  if (disp_marr == 2 || sp.size() == 1) {
    if (sp.size() == 1) {
      const SpouseLink& l = sp[0];
      bool star = l.spouse.a_flag;
      out += FlushBlock(l.marriage, l.spouse, star, star ? 1 : 0, LongRule(), SpouseTag(db, l.spouse));
    } else {
      for (const SpouseLink& l : sp) {
        if (l.spouse.a_flag) {
          out += FlushBlock(l.marriage, l.spouse, true, 1, LongRule(), SpouseTag(db, l.spouse));
        } else {
          out += IndentedBlock(l.marriage, l.spouse, SpouseTag(db, l.spouse));
        }
      }
    }
  } else {  // mode 3, several marriages
    // The other spouses come first, indented and in list order; the default spouse follows flush,
    // so that the partners added by OtherPartners stand directly below the person they belong to.
    for (size_t i = 0; i < sp.size(); ++i) {
      if (static_cast<int>(i) == def) continue;
      out += IndentedBlock(sp[i].marriage, sp[i].spouse, SpouseTag(db, sp[i].spouse));
    }
    const SpouseLink& d = sp[static_cast<size_t>(def)];
    bool star = d.spouse.a_flag;
    out += FlushBlock(d.marriage, d.spouse, star, star ? 1 : 0, star ? LongRule() : ShortRule(d.spouse),
                      SpouseTag(db, d.spouse));
  }
  if (disp_marr == 3) out += OtherPartners(db, p, p_id, sp[static_cast<size_t>(def)].spouse);
  return out;
}

}  // namespace

std::string FamilyText(const Database& db, int64_t id, uint64_t number, int64_t disp_marr, int64_t disp_child,
                       bool a_flagpref) {
  if (disp_marr < 1 || disp_marr > 3) disp_marr = 1;
  if (disp_child < 1 || disp_child > 3) disp_child = 3;
  Person p = db.PersonById(id);
  std::string out;
  // Person block.
  out += NameOf(p) + " " + Trim(p.fulltitle) + Filler(p, 0) + (p.a_flag ? NumberTag(number) : IdTag(p)) + kCr;
  out += LongRule() + kCr;
  out += LifeLines(p, 0);
  out += kCr;
  // Spouses. The marriages are those of the identifier, also when its record is missing.
  Person key = p;
  key.id_num = id;
  std::vector<SpouseLink> sp = id > 0 ? SpousesOf(db, key) : std::vector<SpouseLink>();
  // The index is used only when sp has entries: SpouseSection returns before indexing an empty
  // list, and the children are skipped.
  int def = DefaultSpouseIndex(sp, a_flagpref);
  out += SpouseSection(db, p, id, sp, def, disp_marr);
  // Children.
  out += kChildrenHeading;
  out += kCr;
  if (!sp.empty()) {
    int64_t s_id = sp[static_cast<size_t>(def)].spouse.id_num;
    for (const Person& c : ChildrenFor(db, p, id, s_id, disp_child)) out += ChildEntry(db, c);
  }
  return out;
}

std::string CensusText(const Database& db, int64_t famnum) {
  std::vector<CensusReturn> rs = famnum != 0 ? db.CensusOf(famnum) : std::vector<CensusReturn>();
  if (rs.size() > 12) rs.resize(12);
  if (rs.empty()) return "No census returns are available.";
  return page::CensusGrid(rs, "");
}

std::pair<std::string, std::string> NotesTexts(const Database& db, int64_t famnum) {
  if (famnum != 0) {
    Notes n = db.NotesOf(famnum);
    if (n.found()) return {n.histnotes, n.miscnotes};
  }
  return {"No family history file was found.", "No research notes file was found."};
}

std::optional<PageBuild> BuildPages(const Database& db, const Prefs& prefs, int64_t lookupnum,
                                    uint64_t nAhnen, ahnen::NavHint navstate) {
  if (lookupnum <= 0) return std::nullopt;
  PageBuild b;
  b.famnum = db.FamilyOf(lookupnum);
  // The number is chosen before FamilyText runs because it is printed as the tag of a direct-line
  // person.
  b.nAhnen = ahnen::ChooseCurrent(db.NumberValuesOf(lookupnum), nAhnen, navstate);
  Person p = db.PersonById(lookupnum);
  b.f_name = p.f_name;
  b.l_name = p.l_name;
  b.nFnum = p.f_num;
  Person key = p;
  key.id_num = lookupnum;
  // Same key and same preference as in FamilyText, so the spouse number stored for navigation is
  // that of the spouse shown on the page.
  std::vector<SpouseLink> sp = SpousesOf(db, key);
  int def = DefaultSpouseIndex(sp, prefs.a_flagpref);
  if (def >= 0) {
    const Person& s = sp[static_cast<size_t>(def)].spouse;
    b.nSpousenum = s.id_num;
    b.nMnum = s.f_num;
  }
  b.texts.p1 = FamilyText(db, lookupnum, b.nAhnen, prefs.disp_marr, prefs.disp_child, prefs.a_flagpref);
  b.texts.p2 = CensusText(db, b.famnum);
  auto notes = NotesTexts(db, b.famnum);
  b.texts.p3 = std::move(notes.first);
  b.texts.p4 = std::move(notes.second);
  return b;
}

bool Genptrload(const Database& db, const Prefs& prefs, MainValues* v, VisitHistory* history,
                PageTexts* texts) {
  bool rebuilt = false;
  if (v->lookupnum > 0) {
    // The visit must be recorded before SetCurrentNames, which fills in the names of the current
    // entry.
    history->RecordVisit(v->lookupnum);
    // An empty result comes back only for a lookupnum of zero or less, which the test above
    // excludes, so b is read without a check. The old nAhnen and navstate go in here, before they
    // are overwritten below.
    std::optional<PageBuild> b = BuildPages(db, prefs, v->lookupnum, v->nAhnen, v->navstate);
    history->SetCurrentNames(b->f_name, b->l_name);
    v->nAhnen = b->nAhnen;
    v->nFnum = b->nFnum;
    v->nSpousenum = b->nSpousenum;
    v->nMnum = b->nMnum;
    v->famnum = b->famnum;
    *texts = std::move(b->texts);
    rebuilt = true;
  }
  history->EndRebuild();
  v->navstate = ahnen::NavHint::kNone;
  return rebuilt;
}

}  // namespace wrenlow
