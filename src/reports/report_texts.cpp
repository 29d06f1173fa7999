/*
 * Builds the printed family sheet as one string, from top to bottom: the person's block,
 * marriages, children, census grid and, on request, the notes. The default spouse is chosen once
 * and used twice, to arrange the marriages and to select the children, so both parts speak of the
 * same couple. The layout modes come from the print preferences, while the page blocks supply the
 * wording of the single lines. Nothing is kept between calls, and the database is only read.
 */
#include "reports/report_texts.h"

#include <vector>

#include "family/page_blocks.h"
#include "family/spouses_and_children.h"

namespace wrenlow {

namespace {

using page::Blanks;
using page::kCr;
using page::LifeLines;
using page::MarriageLine;
using page::NameOf;

// L: the trimmed lengths of title, first name, last name and suffix (the full title is not printed).
int64_t PrintLength(const Person& x) { return page::NameLength(x, /*full_title=*/false); }
// A printed length of 10 gives 54 blanks. The blanks NameOf puts between the parts are not
// counted, so a name with a title pushes the number one column to the right.
std::string Fill(const Person& x) { return Blanks(64 - PrintLength(x)); }
std::string LongRule() { return std::string(76, '-'); }
std::string ShortRule(const Person& x) { return std::string(static_cast<size_t>(PrintLength(x) + 3), '-'); }

// The number shown for a spouse or partner: the first stored number when on the direct line, else none.
std::string SpouseNumber(const Database& db, const Person& s) {
  return s.a_flag ? Number10(db.FirstNumberOf(s.id_num)) : std::string();
}

// Full block: name line, rule, the three life lines, an empty line.
std::string FullBlock(const Person& x, const std::string& number, const std::string& rule) {
  std::string out = NameOf(x) + Fill(x) + number + kCr;
  out += rule + kCr;
  out += LifeLines(x, 0);
  out += kCr;
  return out;
}

std::string FlushMarriage(const Marriage& m, const Person& s, const std::string& number,
                          const std::string& rule) {
  return MarriageLine(m, 0) + FullBlock(s, number, rule);
}

// The printed sheet's indented blocks: no star, no full title, numbers right-aligned in 10.
const page::PartnerBlockStyle kSheetBlocks{/*star=*/false, /*full_title=*/false, &Number10};

std::string IndentedMarriage(const Marriage& m, const Person& s, const std::string& number) {
  return page::IndentedBlock(m, s, number, kSheetBlocks);
}

// `def` must be a valid index into `sp` unless `sp` is empty. Without a marriage, mode 1 prints a
// blank form to fill in; modes 2 and 3 print nothing, not even other partners.
std::string Marriages(const Database& db, const Person& p, int64_t p_id, const std::vector<SpouseLink>& sp,
                      int def, int64_t mode) {
  if (sp.empty()) {
    if (mode != 1) return std::string();
    return FlushMarriage(Marriage::Blank(), Person::Blank(), std::string(), LongRule());
  }
  const SpouseLink& d = sp[static_cast<size_t>(def)];
  std::string out;
  // A single marriage looks the same in every mode, but mode 3 still adds the other partners at
  // the end.
  if (mode == 1 || sp.size() == 1) {
    out = FlushMarriage(d.marriage, d.spouse, SpouseNumber(db, d.spouse), LongRule());
  } else if (mode == 2) {
    for (const SpouseLink& l : sp) {
      if (l.spouse.a_flag) {
        out += FlushMarriage(l.marriage, l.spouse, SpouseNumber(db, l.spouse), LongRule());
      } else {
        out += IndentedMarriage(l.marriage, l.spouse, std::string());
      }
    }
  } else {
    // Mode 3 puts the default marriage last and in full: with three spouses and `def` 1 the order
    // is 0, 2, 1.
    for (size_t i = 0; i < sp.size(); ++i) {
      if (static_cast<int>(i) == def) continue;
      out += IndentedMarriage(sp[i].marriage, sp[i].spouse, SpouseNumber(db, sp[i].spouse));
    }
    out += FlushMarriage(d.marriage, d.spouse, SpouseNumber(db, d.spouse),
                         d.spouse.a_flag ? LongRule() : ShortRule(d.spouse));
  }
  if (mode == 3) out += page::OtherPartners(db, p, p_id, d.spouse, kSheetBlocks);
  return out;
}

size_t CensusLimit(int64_t prn_cens) {
  switch (prn_cens) {
    case 2:
      return 20;
    case 3:
      return 0;
    default:
      return 6;
  }
}

}  // namespace

std::string Number10(uint64_t n) {
  std::string digits = std::to_string(n);
  // 2 becomes nine blanks and "2". The length test also keeps the unsigned subtraction from
  // wrapping round for longer numbers.
  return digits.size() >= 10 ? digits : std::string(10 - digits.size(), ' ') + digits;
}

std::string FamilySheetText(const Database& db, const Prefs& prefs, int64_t id, uint64_t number) {
  if (id <= 0) return std::string();
  const int64_t marr_mode = prefs.prn_marr >= 1 && prefs.prn_marr <= 3 ? prefs.prn_marr : 1;
  const int64_t child_mode = prefs.prn_child >= 1 && prefs.prn_child <= 3 ? prefs.prn_child : 3;
  Person p = db.PersonById(id);
  std::string out = FullBlock(p, p.a_flag ? Number10(number) : std::string(), LongRule());

  // Marriages of the identifier, also when its record is missing.
  Person key = p;
  key.id_num = id;
  std::vector<SpouseLink> sp = SpousesOf(db, key);
  const int def = DefaultSpouseIndex(sp, prefs.a_flagpref);
  out += Marriages(db, p, id, sp, def, marr_mode);

  out += page::kChildrenHeading;
  out += kCr;
  // Without a marriage there is no spouse to select by, so the heading stands alone even if the
  // person has children.
  if (!sp.empty()) {
    const int64_t s_id = sp[static_cast<size_t>(def)].spouse.id_num;
    for (const Person& c : page::ChildrenFor(db, p, id, s_id, child_mode)) out += page::ChildEntry(db, c);
  }
  out += kCr;

  const int64_t fam = db.FamilyOf(id);
  std::vector<CensusReturn> rs = fam != 0 ? db.CensusOf(fam) : std::vector<CensusReturn>();
  // Cutting from the end keeps the first returns in the order the database gives them.
  if (rs.size() > CensusLimit(prefs.prn_cens)) rs.resize(CensusLimit(prefs.prn_cens));
  out += page::CensusGrid(rs, std::string());

  if (prefs.prnhist == 1 || prefs.prnmisc == 1) {
    auto notes = NotesTexts(db, fam);
    if (prefs.prnhist == 1) out += std::string(2, kCr) + TrimRight(notes.first);
    if (prefs.prnmisc == 1) out += std::string(2, kCr) + TrimRight(notes.second);
  }
  return out;
}

std::string HistoryPrintText(const Database& db, int64_t id) {
  if (id <= 0) return std::string();
  return TrimRight(NotesTexts(db, db.FamilyOf(id)).first);
}

std::string MiscPrintText(const Database& db, int64_t id) {
  if (id <= 0) return std::string();
  return TrimRight(NotesTexts(db, db.FamilyOf(id)).second);
}

}  // namespace wrenlow
