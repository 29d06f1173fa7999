/*
 * Builds the outline in two passes. The first halves the number at each step until it reaches 1 or
 * the level limit, printing each direct-line person and spouse and setting aside the other
 * children of each couple under the level they belong to. The second prints those lists from the
 * deepest level back to level 2, following descendants by recursion where asked. Both passes
 * append to one string kept in the object, so an object serves a single run.
 */
#include "reports/descendant_outline.h"

#include <algorithm>
#include <vector>

#include "family/spouses_and_children.h"

namespace wrenlow {

namespace {

class Outline {
 public:
  Outline(const Database& db, const Prefs& prefs) : db_(db) {
    const int64_t style = prefs.usespacer >= 1 && prefs.usespacer <= 3 ? prefs.usespacer : 1;
    spacer_ = style == 1 ? ' ' : style == 2 ? '.' : '-';
    mark_ = std::string(2, spacer_) + "+";
    // Clamped while still 64 bits wide, so a huge stored value becomes 12 instead of being cut by
    // the narrowing to int.
    max_level_ = static_cast<int>(std::clamp<int64_t>(prefs.prnlevel, 2, 12));
    cousins_ = prefs.prncousin == 1;
    spouses_ = prefs.prnspouse == 1;
    a_flagpref_ = prefs.a_flagpref;
  }

  std::string Run(uint64_t x) {
    int level = 1;
    Person first = db_.PersonWithNumber(x) > 0 ? db_.PersonById(db_.PersonWithNumber(x)) : Person();
    if (first.found()) Line(PersonLine(first, level));
    // Number 1 has no partner number, since 1 xor 1 is 0, so the root person gets no spouse line.
    if (x > 1) DirectSpouse(first, x, level);
    // Indexed by level directly. The loop runs only while level is below max_level_, so the
    // highest index written is max_level_ itself.
    std::vector<std::vector<Person>> lists(static_cast<size_t>(max_level_) + 1);
    while (x > 1 && level < max_level_) {
      const uint64_t child_number = x / 2;
      lists[static_cast<size_t>(level) + 1] = OtherChildren(x, db_.PersonWithNumber(child_number));
      ++level;
      x = child_number;
      Person p = db_.PersonById(db_.PersonWithNumber(x));
      if (p.found()) Line(PersonLine(p, level));
      if (x > 1) DirectSpouse(p, x, level);
    }
    // From start 6 with seven levels, the walk visits 6, 3 and 1, so level ends at 3. The children
    // of couple 2 and 3 are printed first, at level 3, then those of couple 6 and 7, at level 2.
    for (int l = level; l >= 2; --l) {
      for (const Person& c : lists[static_cast<size_t>(l)]) Branch(c, l, cousins_ && l < max_level_);
    }
    return out_;
  }

 private:
  void Line(const std::string& s) {
    out_ += '\r';
    out_ += s;
  }
  std::string Indent(int level) const { return std::string(static_cast<size_t>(level - 1) * 5, spacer_); }
  static std::string Life(const Person& p) {
    return TrimRight(p.f_name) + " " + TrimRight(p.l_name) + "  " + TrimRight(p.dob) + " - " +
           TrimRight(p.dod);
  }
  std::string PersonLine(const Person& p, int level) const {
    return Indent(level) + std::to_string(level) + " " + Life(p);
  }

  // The spouse of the direct-line person `p` holding number x: the holder of the partner number, else the
  // default spouse of p's marriages.
  void DirectSpouse(const Person& p, uint64_t x, int level) {
    Person s;
    if (int64_t id = db_.PersonWithNumber(x ^ 1u); id > 0) s = db_.PersonById(id);
    if (!s.found() && p.found()) {
      std::vector<SpouseLink> sp = SpousesOf(db_, p);
      int def = DefaultSpouseIndex(sp, a_flagpref_);
      if (def >= 0) s = sp[static_cast<size_t>(def)].spouse;
    }
    if (s.found()) Line(Indent(level) + mark_ + Life(s));
  }

  static void SortFamily(std::vector<Person>* v) {
    std::stable_sort(v->begin(), v->end(), [](const Person& a, const Person& b) {
      if (a.ord != b.ord) return a.ord < b.ord;
      return a.id_num < b.id_num;
    });
  }

  // The children of the couple holding x and its partner number, without the direct-line child.
  std::vector<Person> OtherChildren(uint64_t x, int64_t direct_child) const {
    // The even number of a couple is the father's: 6 and 7 both give head 6, and so father 6 and
    // mother 7.
    const uint64_t head = x % 2 == 0 ? x : x - 1;
    const int64_t father = db_.PersonWithNumber(head), mother = db_.PersonWithNumber(head + 1);
    std::vector<Person> kids;
    if (father > 0) {
      for (Person& c : db_.ChildrenOfFather(father)) {
        // With both parents held, the father's children by another mother are left out.
        if (mother <= 0 || c.m_num == mother) kids.push_back(std::move(c));
      }
    } else if (mother > 0) {
      kids = db_.ChildrenOfMother(mother);
    }
    std::erase_if(kids, [direct_child](const Person& c) { return c.id_num == direct_child; });
    SortFamily(&kids);
    return kids;
  }

  // An aunt, uncle or cousin at `level`: the person line, the recorded spouse, and the descendants.
  void Branch(const Person& c, int level, bool descend) {
    Line(PersonLine(c, level));
    if (spouses_) {
      std::vector<Marriage> ms = db_.MarriagesOf(c);
      if (!ms.empty()) {
        Person s = db_.PersonById(Database::PartnerIn(ms[0], c));
        if (s.found()) Line(Indent(level) + mark_ + Trim(s.f_name) + " " + Trim(s.l_name));
      }
    }
    if (!descend) return;
    std::vector<Person> kids = db_.ChildrenOf(c);
    SortFamily(&kids);
    // The level grows with each call and descent stops at max_level_, which bounds the recursion
    // whatever the family links hold.
    for (const Person& k : kids) Branch(k, level + 1, level + 1 < max_level_);
  }

  const Database& db_;
  char spacer_ = ' ';
  std::string mark_;
  int max_level_ = 7;
  bool cousins_ = true, spouses_ = true, a_flagpref_ = true;
  std::string out_;
};

}  // namespace

std::string DescendantOutline(const Database& db, const Prefs& prefs, uint64_t start) {
  if (start == 0) return std::string();
  return Outline(db, prefs).Run(start);
}

}  // namespace wrenlow
