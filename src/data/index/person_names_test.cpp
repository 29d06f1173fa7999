#include "data/index/person_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "data/format/code_page.h"

namespace wrenlow {
namespace {

using By = PersonNames::By;

// A record as the names are read from it: the fields as stored, blank-padded.
struct Rec {
  std::string last, first;
  int64_t id = 0;
  bool deleted = false;
};

std::string Padded(std::string s, size_t width) {
  s.resize(std::max(s.size(), width), ' ');
  return s;
}

std::string UpperTrimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return UpperCp1252(s.substr(b, s.find_last_not_of(' ') + 1 - b));
}

void BuildFrom(const std::vector<Rec>& recs, PersonNames* names) {
  names->Build(static_cast<uint32_t>(recs.size()),
               [&recs](RecNo r, std::string_view* l, std::string_view* f, int64_t* id) {
                 const Rec& rec = recs[r - 1];
                 if (rec.deleted) return false;
                 *l = rec.last;
                 *f = rec.first;
                 *id = rec.id;
                 return true;
               });
}

// One order as (joined key, identifier, record), the way the search sorts: "lead\0follow\0" as unsigned
// bytes, then identifier, then record.
using Listed = std::tuple<std::string, int64_t, RecNo>;

std::vector<Listed> Want(const std::vector<Rec>& recs, By by) {
  std::vector<Listed> out;
  for (size_t i = 0; i < recs.size(); ++i) {
    const Rec& r = recs[i];
    if (r.deleted || r.id < 1) continue;
    const std::string l = UpperTrimmed(r.last), f = UpperTrimmed(r.first);
    std::string key = by == By::kLastFirst ? l : f;
    key.push_back('\0');
    key += by == By::kLastFirst ? f : l;
    key.push_back('\0');
    out.emplace_back(key, r.id, static_cast<RecNo>(i + 1));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Listed> Got(const PersonNames& names, By by) {
  std::vector<Listed> out;
  names.ForEach(by, 0, names.size(), [&](const PersonNames::Entry& e) {
    const std::string l(names.last_names()[e.last]), f(names.first_names()[e.first]);
    std::string key = by == By::kLastFirst ? l : f;
    key.push_back('\0');
    key += by == By::kLastFirst ? f : l;
    key.push_back('\0');
    out.emplace_back(key, names.IdOf(e), e.recno);
  });
  return out;
}

void ExpectOrders(const PersonNames& names, const std::vector<Rec>& recs) {
  for (By by : {By::kLastFirst, By::kFirstLast}) {
    const std::vector<Listed> want = Want(recs, by);
    ASSERT_EQ(names.size(), want.size());
    ASSERT_EQ(Got(names, by), want) << (by == By::kLastFirst ? "by last name" : "by first name");
  }
}

// Names that a plain comparison of the two names one after the other would put elsewhere: a name that is
// the start of another, blanks at either end, letters of code page 1252 in both cases, zero bytes, equal
// names told apart by identifier, identifiers beyond 32 bits and below 1.
const std::vector<Rec>& Awkward() {
  static const std::vector<Rec> recs = {
      {Padded("Smith", 27), Padded("John", 28), 5},
      {Padded("SMITHE", 27), Padded("Adam", 28), 2},
      {Padded("  smith", 27), Padded("ann", 28), 9},
      {Padded("Smith", 27), Padded("", 28), 7},
      {Padded("", 27), Padded("Zoe", 28), 3},
      {Padded("M\xFCller", 27), Padded("\xE9mile", 28), 4},
      {Padded("M\xDCLLER", 27), Padded("\xC9MILE", 28), 1},
      {Padded("Mu", 27), Padded("Otto", 28), 6},
      {Padded(std::string("Ab\0c", 4), 27), Padded("x", 28), 10},
      {Padded("Ab", 27), Padded("y", 28), 11},
      {Padded(std::string("Ab\0", 3), 27), Padded("", 28), 12},
      {Padded("Ab", 27), Padded(std::string("\0z", 2), 28), 13},
      {Padded("Smith", 27), Padded("John", 28), int64_t{1} << 33},
      {Padded("Smith", 27), Padded("John", 28), 5},
      {Padded("Nobody", 27), Padded("Zero", 28), 0},
      {Padded("Nobody", 27), Padded("Below", 28), -4},
      {Padded("Gone", 27), Padded("Away", 28), 8, true},
      {Padded("\xFF", 27), Padded("\x9F", 28), 14},
  };
  return recs;
}

TEST(PersonNamesTest, BuildSortsByTheJoinedUpperCaseNamesThenIdentifierAndRecord) {
  PersonNames names;
  BuildFrom(Awkward(), &names);
  ExpectOrders(names, Awkward());
  EXPECT_EQ(names.records(), Awkward().size());
}

TEST(PersonNamesTest, StartingWithFindsTheStretchOfTheLeadingName) {
  PersonNames names;
  BuildFrom(Awkward(), &names);
  struct Case {
    By by;
    const char* prefix;
    std::vector<int64_t> ids;
  } cases[] = {
      {By::kLastFirst, "SMITH", {7, 9, 5, 5, int64_t{1} << 33, 2}},
      {By::kLastFirst, "SMITHE", {2}},
      {By::kLastFirst, "M", {6, 1, 4}},
      {By::kLastFirst, "M\xDC", {1, 4}},
      {By::kLastFirst, "AB", {12, 13, 10, 11}},  // "AB\0\0\0", "AB\0\0Z\0", "AB\0C.."
      {By::kLastFirst, "Q", {}},
      {By::kLastFirst, "\xFF", {}},
      {By::kLastFirst, "\x9F", {14}},
      {By::kFirstLast, "\xC9", {1, 4}},
      {By::kFirstLast, "JOHN", {5, 5, int64_t{1} << 33}},
      {By::kFirstLast, "ZOE", {3}},
  };
  for (const Case& c : cases) {
    size_t begin = 0, end = 0;
    names.StartingWith(c.by, c.prefix, &begin, &end);
    std::vector<int64_t> ids;
    names.ForEach(c.by, begin, end, [&](const PersonNames::Entry& e) { ids.push_back(names.IdOf(e)); });
    EXPECT_EQ(ids, c.ids) << c.prefix;
  }
  size_t begin = 1, end = 0;
  names.StartingWith(By::kFirstLast, "", &begin, &end);
  EXPECT_EQ(begin, 0u);
  EXPECT_EQ(end, names.size());
}

// Random changes of records, each Set on the kept names, agree after every step with names built afresh and
// with the plain sort; some steps change nothing but fields the names do not hold.
TEST(PersonNamesTest, SetKeepsTheOrdersThoseABuildMakes) {
  std::mt19937 rng(20270105);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char alphabet[] = {' ', '\0', 'a', 'A', 'b', 'B', 'z', '\xE9', '\xC9', '\xFF', '\x9F'};
  auto name = [&] {
    std::string s;
    for (int n = pick(0, 4); n > 0; --n) s.push_back(alphabet[pick(0, sizeof alphabet - 1)]);
    return Padded(s, 6);
  };
  auto id = [&]() -> int64_t {
    const int k = pick(0, 19);
    if (k == 0) return 0;
    if (k == 1) return -pick(1, 3);
    if (k == 2) return (int64_t{1} << 32) + pick(-2, 2);
    return pick(1, 30);
  };
  std::vector<Rec> recs;
  PersonNames kept;
  BuildFrom(recs, &kept);
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int op = pick(0, 9);
    RecNo r;
    if (op < 3 || recs.empty()) {
      recs.push_back({name(), name(), id(), pick(0, 5) == 0});
      r = static_cast<RecNo>(recs.size());
    } else {
      r = static_cast<RecNo>(pick(1, static_cast<int>(recs.size())));
      Rec& rec = recs[r - 1];
      if (op < 5) rec.last = name();
      if (op == 5) rec.first = name();
      if (op == 6) rec.id = id();
      if (op == 7) rec.deleted = !rec.deleted;
      // op 8, 9: the names and identifier stay (another field of the record changed)
    }
    const Rec& rec = recs[r - 1];
    kept.Set(r, !rec.deleted, rec.last, rec.first, rec.id);
    if (step % 50 == 0 || step > 2950) {
      ASSERT_NO_FATAL_FAILURE(ExpectOrders(kept, recs));
      PersonNames fresh;
      BuildFrom(recs, &fresh);
      for (By by : {By::kLastFirst, By::kFirstLast}) ASSERT_EQ(Got(kept, by), Got(fresh, by));
    }
  }
  // A record beyond the one after the last: the records before it were appended deleted.
  kept.Set(static_cast<RecNo>(recs.size() + 3), true, "X", "Y", 1);
  recs.push_back({"A", "B", 2, true});
  recs.push_back({"C", "D", 3, true});
  recs.push_back({"X", "Y", 1});
  EXPECT_EQ(kept.records(), recs.size());
  ExpectOrders(kept, recs);
  kept.Set(static_cast<RecNo>(recs.size() - 1), true, "C", "D", 3);
  recs[recs.size() - 2].deleted = false;
  ExpectOrders(kept, recs);
}

// A large table is read and sorted in parts side by side; the parts' pools of names are joined.
TEST(PersonNamesTest, ALargeBuildInPartsMakesTheSameOrders) {
  std::mt19937 rng(7);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Rec> recs(130000);
  for (Rec& r : recs) {
    std::string l, f;
    for (int n = pick(1, 3); n > 0; --n) l.push_back(static_cast<char>(pick('a', 'e')));
    for (int n = pick(1, 3); n > 0; --n) f.push_back(static_cast<char>(pick(0xE0, 0xE4)));
    r = {Padded(l, 27), Padded(f, 28), pick(-1, 90000), pick(0, 9) == 0};
  }
  PersonNames names;
  BuildFrom(recs, &names);
  ExpectOrders(names, recs);
  EXPECT_LE(names.last_names().size(), 5u + 25u + 125u);
  // And then kept: a few hundred moves.
  for (int i = 0; i < 300; ++i) {
    const RecNo r = static_cast<RecNo>(pick(1, static_cast<int>(recs.size())));
    recs[r - 1].last = Padded(std::string(1, static_cast<char>(pick('a', 'g'))), 27);
    recs[r - 1].deleted = pick(0, 4) == 0;
    names.Set(r, !recs[r - 1].deleted, recs[r - 1].last, recs[r - 1].first, recs[r - 1].id);
  }
  ExpectOrders(names, recs);
}

}  // namespace
}  // namespace wrenlow
