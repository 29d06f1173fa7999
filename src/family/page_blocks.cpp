/*
 * Turns person, marriage and census records into text whose columns line up because stored fields
 * are padded to fixed widths before they are joined. OtherPartners loads the partner records and
 * hands each to IndentedBlock, which stacks MarriageLine, a name line, a rule and LifeLines.
 * ChildrenFor selects and sorts without formatting, while ChildEntry formats a single child. No
 * state is kept between calls; related records come from the Database passed in.
 */
#include "family/page_blocks.h"

#include <algorithm>

namespace wrenlow {

namespace page {

const char kChildrenHeading[] =
    "CHILDREN---------------------BORN-----------DIED------------SPOUSE------------";

// IndentedBlock passes 64 - length, which is negative for a long name; cast to size_t, that would
// ask for an enormous string.
std::string Blanks(int64_t n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string(); }

std::string Full(const std::string& s, int w) { return Pad(s, w); }
std::string Head(const std::string& s, int w, int n) { return Full(s, w).substr(0, static_cast<size_t>(n)); }

std::string NameOf(const Person& x) {
  std::string out;
  std::string title = Trim(x.title);
  if (!title.empty()) out += title + " ";
  out += Trim(x.f_name) + " " + Trim(x.l_name) + " " + Trim(x.sjn);
  return out;
}

int64_t NameLength(const Person& x, bool full_title) {
  return static_cast<int64_t>(Trim(x.title).size() + Trim(x.f_name).size() + Trim(x.l_name).size() +
                              Trim(x.sjn).size() + (full_title ? Trim(x.fulltitle).size() : 0));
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

std::vector<Person> ChildrenFor(const Database& db, const Person& p, int64_t p_id, int64_t s_id,
                                int64_t disp_child) {
  bool man = p.is_male();
  std::vector<Person> own = man ? db.ChildrenOfFather(p_id) : db.ChildrenOfMother(p_id);
  std::vector<Person> out;
  if (disp_child == 1) {
    out = std::move(own);
  } else if (disp_child == 2) {
    for (Person& c : own) {
      // A man's children were found by father, so the mother field is left to compare, and the
      // reverse for anyone else. With s_id 0 this keeps children whose other parent field is 0.
      if ((man ? c.m_num : c.f_num) == s_id) out.push_back(std::move(c));
    }
  } else {
    out = std::move(own);
    // Without a spouse identifier there is no second lookup, which could match children whose
    // parent field is 0.
    if (s_id > 0) {
      for (Person& c : man ? db.ChildrenOfMother(s_id) : db.ChildrenOfFather(s_id)) {
        // A child of both partners comes back from both lookups; comparing identifiers keeps it to
        // one entry.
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

std::string ChildEntry(const Database& db, const Person& c) {
  std::string out = std::string(c.a_flag ? "*" : " ") + Full(c.f_name, width::kFName) +
                    Head(c.dob, width::kDob, 13) + "- " + Head(c.dod, width::kDod, 13) + " m.";
  std::vector<Marriage> ms = db.MarriagesOf(c);
  if (!ms.empty()) {
    // This record decides for the whole list: when it is missing, no partner is written. A later
    // missing partner still gets a ditto line, ending after "m. ".
    Person first = db.PersonById(Database::PartnerIn(ms[0], c));
    if (first.found()) {
      out += " " + NameOf(first);
      for (size_t i = 1; i < ms.size(); ++i) {
        Person o = db.PersonById(Database::PartnerIn(ms[i], c));
        // The one-character string makes + join text, where a char plus a literal would be pointer
        // arithmetic. The name follows 3 + 1 + 54 + 3 = 61 characters.
        out += std::string(1, kCr) + "   \"" + Blanks(54) + "m. " + (o.found() ? NameOf(o) : std::string());
      }
    }
  }
  out += kCr;
  return out;
}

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

std::string IndentedBlock(const Marriage& m, const Person& s, const std::string& tag,
                          const PartnerBlockStyle& style) {
  // Joining blanks are not counted: Bob Hill with the full title "Sir" gives 3 + 4 + 3 = 10, hence
  // 54 blanks before the tag and a rule of 13.
  const int64_t length = NameLength(s, style.full_title);
  std::string out = MarriageLine(m, 5);
  out += std::string(style.star && s.a_flag ? "*       " : "        ") + NameOf(s) +
         (style.full_title ? Trim(s.fulltitle) : std::string()) + Blanks(64 - length) + tag + kCr;
  out += Blanks(8) + std::string(static_cast<size_t>(length + 3), '-') + kCr;
  out += LifeLines(s, 8);
  out += Blanks(8) + kCr;
  return out;
}

std::string OtherPartners(const Database& db, const Person& p, int64_t p_id, const Person& s,
                          const PartnerBlockStyle& style) {
  std::string out;
  std::vector<Marriage> ms = p.is_male() ? db.MarriagesAsBride(s.id_num) : db.MarriagesAsGroom(s.id_num);
  for (const Marriage& m : ms) {
    // The lookup fixed the role of s by p's sex, so the partner is in the opposite field of the
    // marriage.
    int64_t partner = p.is_male() ? m.g_num : m.b_num;
    if (partner == p_id || partner <= 0) continue;
    Person o = db.PersonById(partner);
    if (!o.found()) continue;
    const std::string tag =
        o.a_flag && style.number ? style.number(db.FirstNumberOf(o.id_num)) : std::string();
    out += IndentedBlock(m, o, tag, style);
  }
  return out;
}

}  // namespace page

std::pair<std::string, std::string> NotesTexts(const Database& db, int64_t famnum) {
  if (famnum != 0) {
    Notes n = db.NotesOf(famnum);
    // A stored row is returned even if its texts are empty; the notices stand for a missing row.
    if (n.found()) return {n.histnotes, n.miscnotes};
  }
  return {"No family history file was found.", "No research notes file was found."};
}

}  // namespace wrenlow
