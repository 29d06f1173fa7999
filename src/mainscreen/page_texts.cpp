/*
 * Composes the main window's four page texts and the values its tool row needs next.
 * RebuildMainPages records the visit, has BuildPages look up the person, family number and default
 * spouse, then stores the results through the caller's pointers. BuildPages settles the person's
 * current number before calling FamilyText, which prints that number. The anonymous helpers lay
 * out the spouse part of the family page as flush or indented blocks. Nothing is cached here, so
 * each rebuild reads the database again.
 */
#include "mainscreen/page_texts.h"

#include "family/page_blocks.h"
#include "family/spouses_and_children.h"
#include "family/visit_history.h"

namespace wrenlow {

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
int64_t LengthOf(const Person& x) { return page::NameLength(x, /*full_title=*/true); }

// Pd(x): 64 - S(x) - d blanks, none when that is zero or less.
std::string Filler(const Person& x, int d) { return Blanks(64 - LengthOf(x) - d); }

std::string LongRule() { return std::string(76, '-'); }
// Three dashes longer than the name: a name length of 20 gives 23 dashes, against the fixed 76 of
// LongRule.
std::string ShortRule(const Person& x) { return std::string(static_cast<size_t>(LengthOf(x) + 3), '-'); }

std::string NumberTag(uint64_t n) { return std::to_string(n); }
// The identifier tag; a missing record (the blank record of a failed lookup) has no identifier to show.
std::string IdTag(const Person& x) {
  return x.found() ? "[" + std::to_string(x.id_num) + "]" : std::string();
}

// The tag of a spouse: the first stored number of a direct-line spouse, else the identifier.
std::string SpouseTag(const Database& db, const Person& s) {
  // A spouse who holds several numbers shows the first stored one here, whatever number the
  // current person is shown under. Someone holding 15 then 7 is tagged 15 as a spouse, yet may be
  // headed 7 on their own page.
  return s.a_flag ? NumberTag(db.FirstNumberOf(s.id_num)) : IdTag(s);
}

// `d` is the number of columns taken out of the filler. For a name length of 20 the filler is 44
// blanks with d = 0 and 43 with d = 1, which makes room for a leading star without moving the tag.
std::string FlushBlock(const Marriage& m, const Person& s, bool star, int d, const std::string& rule,
                       const std::string& tag) {
  std::string out = MarriageLine(m, 0);
  out += std::string(star ? "*" : "") + NameOf(s) + Trim(s.fulltitle) + Filler(s, d) + tag + kCr;
  out += rule + kCr;
  out += LifeLines(s, 0);
  out += kCr;
  return out;
}

// The page's indented blocks: a star for a direct-line partner, the full title after the name, plain
// numbers.
const page::PartnerBlockStyle kPageBlocks{/*star=*/true, /*full_title=*/true, &NumberTag};

std::string IndentedBlock(const Marriage& m, const Person& s, const std::string& tag) {
  return page::IndentedBlock(m, s, tag, kPageBlocks);
}

// `def` must be a valid index whenever `sp` is not empty, because it is cast to size_t unchecked.
// Mode 1 prints the default spouse alone, mode 2 prints the marriages in list order, and mode 3
// puts the default spouse after the others.
std::string SpouseSection(const Database& db, const Person& p, int64_t p_id,
                          const std::vector<SpouseLink>& sp, int def, int64_t disp_marr) {
  std::string out;
  if (disp_marr == 1) {
    if (sp.empty()) {
      Person blank = Person::Blank();
      return FlushBlock(Marriage::Blank(), blank, false, 0, LongRule(), IdTag(blank));
    }
    const SpouseLink& d = sp[static_cast<size_t>(def)];
    return FlushBlock(d.marriage, d.spouse, d.spouse.a_flag, 0, LongRule(), SpouseTag(db, d.spouse));
  }
  // Modes 2 and 3 print nothing without a marriage, while mode 1 has already returned an empty
  // block. The indexing further down relies on this return.
  if (sp.empty()) return out;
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
    for (size_t i = 0; i < sp.size(); ++i) {
      if (static_cast<int>(i) == def) continue;
      out += IndentedBlock(sp[i].marriage, sp[i].spouse, SpouseTag(db, sp[i].spouse));
    }
    const SpouseLink& d = sp[static_cast<size_t>(def)];
    bool star = d.spouse.a_flag;
    out += FlushBlock(d.marriage, d.spouse, star, star ? 1 : 0, star ? LongRule() : ShortRule(d.spouse),
                      SpouseTag(db, d.spouse));
  }
  // This also runs for a person with a single marriage, who took the first branch above.
  if (disp_marr == 3)
    out += page::OtherPartners(db, p, p_id, sp[static_cast<size_t>(def)].spouse, kPageBlocks);
  return out;
}

}  // namespace

std::string FamilyText(const Database& db, int64_t id, uint64_t number, int64_t disp_marr, int64_t disp_child,
                       bool a_flagpref) {
  // Out-of-range preferences fall back instead of failing: marriages to mode 1, children to mode
  // 3.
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
  int def = DefaultSpouseIndex(sp, a_flagpref);
  out += SpouseSection(db, p, id, sp, def, disp_marr);
  // Children.
  out += kChildrenHeading;
  out += kCr;
  // Children are looked up together with the default spouse, so with no marriage the page ends
  // after the heading.
  if (!sp.empty()) {
    int64_t s_id = sp[static_cast<size_t>(def)].spouse.id_num;
    for (const Person& c : ChildrenFor(db, p, id, s_id, disp_child)) out += ChildEntry(db, c);
  }
  return out;
}

std::string CensusText(const Database& db, int64_t famnum) {
  std::vector<CensusReturn> rs = famnum != 0 ? db.CensusOf(famnum) : std::vector<CensusReturn>();
  // Keeps the first twelve returns in the order the database gives them and drops the rest.
  if (rs.size() > 12) rs.resize(12);
  if (rs.empty()) return "No census returns are available.";
  return page::CensusGrid(rs, "");
}

std::optional<PageBuild> BuildPages(const Database& db, const Prefs& prefs, int64_t id, uint64_t number,
                                    ahnen::NavHint navstate) {
  if (id <= 0) return std::nullopt;
  PageBuild b;
  b.famnum = db.FamilyOf(id);
  b.current.id = id;
  // Someone can hold several numbers, so the previous number and the move's hint decide between
  // them. A move to the father from number 6, reaching a man who holds 40 and 12, gives 12.
  b.current.number = ahnen::ChooseCurrent(db.NumberValuesOf(id), number, navstate);
  Person p = db.PersonById(id);
  b.f_name = p.f_name;
  b.l_name = p.l_name;
  b.current.father_id = p.f_num;
  Person key = p;
  key.id_num = id;
  std::vector<SpouseLink> sp = SpousesOf(db, key);
  int def = DefaultSpouseIndex(sp, prefs.a_flagpref);
  // A negative index means no spouse; both spouse fields then keep their initial values.
  if (def >= 0) {
    const Person& s = sp[static_cast<size_t>(def)].spouse;
    b.current.spouse_id = s.id_num;
    b.current.spouse_father_id = s.f_num;
  }
  // Pass the chosen number, not the `number` argument, which after a move still belongs to the
  // person just left.
  b.texts.family = FamilyText(db, id, b.current.number, prefs.disp_marr, prefs.disp_child, prefs.a_flagpref);
  b.texts.census = CensusText(db, b.famnum);
  auto notes = NotesTexts(db, b.famnum);
  b.texts.history = std::move(notes.first);
  b.texts.misc = std::move(notes.second);
  return b;
}

bool RebuildMainPages(const Database& db, const Prefs& prefs, ahnen::NavHint navstate, CurrentPerson* current,
                      int64_t* famnum, VisitHistory* history, PageTexts* texts) {
  bool rebuilt = false;
  if (current->id > 0) {
    history->RecordVisit(current->id);
    std::optional<PageBuild> b = BuildPages(db, prefs, current->id, current->number, navstate);
    // The visit must be recorded first, since the names go to the history's current entry.
    // Rebuilding for the same person adds no entry but still refreshes the names. Dereferencing
    // `b` relies on BuildPages returning empty only for ids of zero or less, which the test above
    // excludes.
    history->SetCurrentNames(b->f_name, b->l_name);
    *current = b->current;
    *famnum = b->famnum;
    *texts = std::move(b->texts);
    rebuilt = true;
  }
  // Runs even when there is no current person, so the history is told of the end of every rebuild.
  history->EndRebuild();
  return rebuilt;
}

}  // namespace wrenlow
